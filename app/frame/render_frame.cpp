// app/frame/render_frame.cpp: the per-frame step, joining the system clock to the show's drawing.
#include "app/platform.h"
#include "app/run_show.h"
#include "show/schedule.h"

static ShowClock show_clock;

// Read each time a frame's drawing starts.
static uint32_t read_elapsed()
{
    return advance_clock(show_clock, clock_ms());
}

void render_frame()
{
    // The last frame is drawn but never shown.
    if (draw_next_frame(read_elapsed))
        end_process();
    swap_display();
}
