// app/draw_frame.cpp: the window's frame at a moment, drawn by GL or, where GL is software, on
// the CPU and put into the window with one upload.
#include <GL/gl.h>
#include <cstdlib>

#include "app/run_show.h"
#include "raster/cpu_renderer.h"
#include "show/frame_upload.h"
#include "show/renderer_choice.h"
#include "show/schedule.h"

static bool path_chosen = false;
static FramePath frame_path = FramePath::gl;
static CpuFrame cpu_frame;

bool draw_frame_at(uint32_t elapsed)
{
    // Once, with the context current: the driver does not change while the show runs.
    if (!path_chosen) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        frame_path = choose_frame_path(renderer, std::getenv("KORVAN_RENDERER"));
        path_chosen = true;
    }
    if (frame_path == FramePath::gl)
        return draw_show_at(elapsed);
    bool over = cpu_draw_show_at(cpu_frame, elapsed);
    // The last frame is never shown, so it is not put into the window either.
    if (!over)
        upload_frame(cpu_frame);
    return over;
}
