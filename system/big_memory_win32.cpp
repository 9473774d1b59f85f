// system/big_memory_win32.cpp: big tables from VirtualAlloc; in large pages when the account may
// lock them in memory, which Windows grants to few, else in ordinary pages.
#include "system/big_memory.h"

#include <windows.h>

void* take_big_memory(size_t bytes)
{
    size_t large = GetLargePageMinimum();
    if (large != 0 && bytes % large == 0) {
        void* at = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                                PAGE_READWRITE);
        if (at)
            return at;
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void give_back_big_memory(void* at, size_t)
{
    VirtualFree(at, 0, MEM_RELEASE);
}
