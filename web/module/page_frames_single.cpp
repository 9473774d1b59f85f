// web/module/page_frames_single.cpp: the frames on the page's one thread: each drawn and shown in
// the call that asks for it.
#include "web/module/page_frames.h"

#include "app/platform.h"
#include "web/module/web_page.h"
#include "raster/cpu_renderer.h"
#include "show/schedule.h"

namespace {

CpuFrame frame;
ShowClock show_clock;

}  // namespace

PageFrame next_page_frame()
{
    if (cpu_draw_show_at(frame, advance_clock(show_clock, clock_ms())))
        return page_show_over;
    show_frame_on_page(frame);
    return page_frame_shown;
}

void settle_page_frames() {}
