// web/module/web_show.cpp: the show's steps as the page calls them: loading, the next frame, one still.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "show/plan/show_clouds.h"
#include "show/scene_view.h"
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
    read_show_file("");
    load_show_clouds("");
    prepare_scene_clouds();
    return (city_cloud.points ? 1 : 0) | (tower_cloud.points ? 2 : 0) |
           (logo_image.pixels ? 4 : 0);
}

// Reads show.json again from the module's file system (the files loaded stay, and any further
// clouds it names are loaded): 1 when its show plays, 0 when the built-in one does (the fault on
// the debug output).
EMSCRIPTEN_KEEPALIVE int korvan_read_show()
{
    settle_page_frames();
    bool read = read_show_file("");
    load_show_clouds("");
    prepare_scene_clouds();
    return read ? 1 : 0;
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

// Where the camera stands and looks at elapsed ms, as the frame at that moment places it: the eye
// and the look-at point into out[0..5]. Returns the scene playing then, -1 in none (out untouched).
EMSCRIPTEN_KEEPALIVE int korvan_camera_at(uint32_t elapsed, double* out)
{
    SceneMoment moment = scene_at(elapsed);
    if (moment.scene < 0)
        return -1;
    SceneView view = scene_view(moment);
    std::copy(view.eye, view.eye + 3, out);
    std::copy(view.centre, view.centre + 3, out + 3);
    return moment.scene;
}

}  // extern "C"
