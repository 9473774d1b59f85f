// system/heap_settings.cpp: keeps glibc from trimming and unmapping the heap between frames.
#include "system/heap_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void use_steady_heap()
{
#if defined(__GLIBC__)
    // The GL rasteriser frees and reallocates large blocks every frame; when glibc hands them back
    // to the system each time, every frame faults in fresh pages again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}
