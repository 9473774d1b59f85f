// system/big_memory_posix.cpp: big tables mapped anonymously, with transparent huge pages asked for.
#include "system/big_memory.h"

#include <sys/mman.h>

void* take_big_memory(size_t bytes)
{
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    madvise(at, bytes, MADV_HUGEPAGE);
    return at;
}

void give_back_big_memory(void* at, size_t bytes)
{
    munmap(at, bytes);
}
