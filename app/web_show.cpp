// app/web_show.cpp: the show's steps as the page calls them: loading, the next frame, one still.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "app/platform.h"
#include "app/web_page.h"
#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "raster/worker_pool.h"
#include "show/schedule.h"
#include "system/threads/core_count.h"

namespace {

CpuFrame frame;
ShowClock show_clock;

}  // namespace

extern "C" {

// Loads (or loads again, after the page was given new files) the clouds and the logo from the
// module's file system; returns which were loaded: 1 the city, 2 the tower, 4 the logo.
EMSCRIPTEN_KEEPALIVE int korvan_load()
{
    // No more threads than the workers the module made ready as it started (KORVAN_WEB_THREADS
    // - 1 at most, see cmake/web.cmake): a thread made later waits for the page's event loop,
    // which a frame in progress never returns to.
    set_pool_threads(std::min(usable_cores(), KORVAN_WEB_THREADS));
    load_show_files();
    prepare_scene_clouds();
    return (city_cloud.points ? 1 : 0) | (tower_cloud.points ? 2 : 0) |
           (logo_image.pixels ? 4 : 0);
}

// Draws the frame of the moment the clock gives now and shows it; 1, with nothing shown, once
// the show is over.
EMSCRIPTEN_KEEPALIVE int korvan_frame()
{
    if (cpu_draw_show_at(frame, advance_clock(show_clock, clock_ms())))
        return 1;
    show_frame_on_page(frame);
    return 0;
}

// Draws and shows the show at elapsed ms, with no clock.
EMSCRIPTEN_KEEPALIVE void korvan_still(uint32_t elapsed)
{
    cpu_draw_show_at(frame, elapsed);
    show_frame_on_page(frame);
}

}  // extern "C"
