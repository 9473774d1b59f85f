// system/threads/core_count_web.cpp: the usable cores in a browser, as navigator.hardwareConcurrency
// gives them (the browser's own count of the cores it may use).
#include "system/threads/core_count.h"

#include <emscripten/emscripten.h>

EM_JS(int, browser_cores, (), {
    const cores = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency : 0;
    return cores > 0 ? cores : 1;
});

int usable_cores()
{
#ifdef __EMSCRIPTEN_PTHREADS__
    return browser_cores();
#else
    // A module built without threads runs on its page's or its worker's own thread alone.
    return 1;
#endif
}
