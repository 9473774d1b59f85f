// system/threads/core_count_posix.cpp: the usable cores on Linux, from the process's CPU set;
// elsewhere the processors the C++ library reports.
#include "system/threads/core_count.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

int usable_cores()
{
#if defined(__linux__)
    // A set sized for many more processors than any machine has; sched_getaffinity fails only
    // where the kernel's set is larger still, and then the library's count stands.
    cpu_set_t* set = CPU_ALLOC(4096);
    if (set) {
        const size_t size = CPU_ALLOC_SIZE(4096);
        CPU_ZERO_S(size, set);
        const int cores = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (cores > 0)
            return cores;
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? int(cores) : 1;
}
