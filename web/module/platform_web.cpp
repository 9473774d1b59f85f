// web/module/platform_web.cpp: the browser's side of the platform: the page's clock and its canvas.
#include <emscripten/emscripten.h>

#include "app/platform.h"
#include "web/module/web_page.h"

// The page's millisecond clock: the audio clock while the music plays, performance.now() else.
EM_JS(uint32_t, page_clock_ms, (), { return Module.clockMs() >>> 0; });

EM_JS(void, page_show_rgba, (const uint32_t* pixels, int width, int height), {
    Module.showFrame(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});

uint32_t clock_ms()
{
    return page_clock_ms();
}

void show_frame_on_page(const CpuFrame& frame)
{
    page_show_rgba(frame.colour.data(), frame_width, frame_height);
}
