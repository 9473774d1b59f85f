// system/big_memory.h: large zero-filled tables straight from the system, in huge pages where it
// gives them; one implementation per system.
#pragma once

#include <cstddef>

// The size big tables are rounded up to: one huge page.
constexpr size_t big_memory_page = size_t(2) << 20;

// bytes of zeroed memory (a multiple of big_memory_page), or null when the system has none.
void* take_big_memory(size_t bytes);
void give_back_big_memory(void* at, size_t bytes);
