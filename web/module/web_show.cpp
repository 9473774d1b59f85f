// web/module/web_show.cpp: the show's steps as the page calls them: loading, the next frame, one still,
// a recording's frames.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>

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

// Loads (or loads again, after the page was given new files) the clouds, the logo and show.json
// (with the further clouds it names) from the module's file system; returns which were loaded:
// 1 the city, 2 the tower, 4 the logo, 8 a show from show.json.
EMSCRIPTEN_KEEPALIVE int korvan_load()
{
    settle_page_frames();
    // No more threads than the workers the module made ready as it started (KORVAN_WEB_THREADS
    // - 1 at most, see cmake/web.cmake), started here on the page's thread: a thread asked for
    // later, from the frame thread, would wait for the page's event loop.
    set_pool_threads(std::min(usable_cores(), KORVAN_WEB_THREADS));
    pool_threads();
    load_show_files();
    const bool show_read = read_show_file("");
    load_show_clouds("");
    prepare_scene_clouds();
    return (city_cloud.points ? 1 : 0) | (tower_cloud.points ? 2 : 0) |
           (logo_image.pixels ? 4 : 0) | (show_read ? 8 : 0);
}

// Reads show.json again (after the music came, for a show as long as the music), keeping the
// clouds; returns the show's length in ms.
EMSCRIPTEN_KEEPALIVE uint32_t korvan_read_show()
{
    settle_page_frames();
    read_show_file("");
    return show_length_ms();
}

// What was wrong with show.json at the last reading ("" when nothing was), and the cloud files
// the show draws beyond tokyo.bin and tower.bin, one a line, for the page to fetch.
EMSCRIPTEN_KEEPALIVE const char* korvan_show_problem()
{
    return show_file_problem().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* korvan_show_clouds()
{
    static std::string names;
    names.clear();
    const ShowPlan& show = active_show();
    for (size_t i = 2; i < show.clouds.size(); ++i)
        names += show.clouds[i] + "\n";
    return names.c_str();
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

// The show's length in ms (show.json's as last read), the end of a recording's last part.
EMSCRIPTEN_KEEPALIVE uint32_t korvan_show_length()
{
    return show_length_ms();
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
