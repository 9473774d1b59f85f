// web/module/web_show.cpp: the show's steps as the page calls them: loading, the next frame, one still,
// a recording's frames.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "show/schedule.h"
#include "system/threads/core_count.h"
#include "system/threads/worker_pool.h"
#include "web/module/page_frames.h"
#include "web/module/web_page.h"

extern "C" {

// Loads (or loads again, after the page was given new files) the clouds and the logo from the
// module's file system; returns which were loaded: 1 the city, 2 the tower, 4 the logo.
EMSCRIPTEN_KEEPALIVE int korvan_load()
{
    settle_page_frames();
    // No more threads than the workers the module made ready as it started (KORVAN_WEB_THREADS
    // - 1 at most, see cmake/web.cmake), started here on the page's thread: a thread asked for
    // later, from the frame thread, would wait for the page's event loop.
    set_pool_threads(std::min(usable_cores(), KORVAN_WEB_THREADS));
    pool_threads();
    load_show_files();
    prepare_scene_clouds();
    return (city_cloud.points ? 1 : 0) | (tower_cloud.points ? 2 : 0) |
           (logo_image.pixels ? 4 : 0);
}

// Once a display frame: shows the newest finished frame and hands out the clock's moment
// (see web/module/page_frames.h): 0 a frame was shown, 1 the show is over, 2 none was ready.
EMSCRIPTEN_KEEPALIVE int korvan_frame()
{
    return next_page_frame();
}

// Draws and shows the show at elapsed ms, with no clock, before returning.
EMSCRIPTEN_KEEPALIVE void korvan_still(uint32_t elapsed)
{
    static CpuFrame frame;
    settle_page_frames();
    cpu_draw_show_at(frame, elapsed);
    show_frame_on_page(frame);
}

// The show's length in ms, the end of a recording's last part.
EMSCRIPTEN_KEEPALIVE uint32_t korvan_show_length()
{
    return show_length_ms;
}

// Draws the show at elapsed ms into the recording's own frame, shown nowhere, and returns its
// RGBA pixels (rows from the top). Like korvan-capture's, the frame keeps its picture from one
// call to the next (the first moment leaves it as it was); fresh clears it first, as a new
// capture's frame starts out.
EMSCRIPTEN_KEEPALIVE const uint32_t* korvan_record_frame(uint32_t elapsed, int fresh)
{
    static CpuFrame frame;
    settle_page_frames();
    if (fresh)
        clear_cpu_frame(frame, 0.0f);
    cpu_draw_show_at(frame, elapsed);
    return frame.colour.data();
}

}  // extern "C"
