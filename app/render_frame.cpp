// app/render_frame.cpp: the per-frame step, joining the system clock to the show's drawing.
#include "app/platform.h"
#include "app/run_show.h"
#include "show/schedule.h"

static ShowClock show_clock;

void render_frame()
{
    uint32_t elapsed = advance_clock(show_clock, clock_ms());
    // The last frame is drawn but never shown.
    if (draw_frame_at(elapsed))
        end_process();
    swap_display();
}
