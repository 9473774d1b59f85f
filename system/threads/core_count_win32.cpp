// system/threads/core_count_win32.cpp: the usable cores on Windows, from the process's affinity
// mask (the processors of its group that it may run on).
#include "system/threads/core_count.h"

#include <windows.h>

int usable_cores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return __builtin_popcountll(static_cast<unsigned long long>(process));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? int(info.dwNumberOfProcessors) : 1;
}
