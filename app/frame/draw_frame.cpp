// app/frame/draw_frame.cpp: the window's next frame, drawn by GL or, where GL is software, on the CPU:
// there the next frame is drawn on the frame thread and the workers while the loop puts the
// last one into the window with one upload.
#include <GL/gl.h>
#include <cstdlib>

#include "app/frame/frame_thread.h"
#include "app/frame/frame_upload.h"
#include "app/run_show.h"
#include "raster/cpu_renderer.h"
#include "show/renderer_choice.h"
#include "show/schedule.h"

namespace {

bool path_chosen = false;
FramePath frame_path = FramePath::gl;

// Two pictures: one being drawn while the other is put into the window.
CpuFrame cpu_frames[2];
int drawing = 0;  // the picture the frame thread draws into
bool drawing_started = false;
uint32_t drawing_elapsed = 0;
bool drawing_over = false;  // written by the frame thread, read after wait_frame_job

void draw_cpu_frame(void*)
{
    drawing_over = cpu_draw_show_at(cpu_frames[drawing], drawing_elapsed);
}

// The moment is read now, as the drawing starts.
void start_cpu_frame(uint32_t (*read_elapsed)())
{
    drawing_elapsed = read_elapsed();
    start_frame_job(draw_cpu_frame, nullptr);
    drawing_started = true;
}

bool draw_next_cpu_frame(uint32_t (*read_elapsed)())
{
    if (!drawing_started)
        start_cpu_frame(read_elapsed);
    wait_frame_job();
    // The last frame is never shown, so it is not put into the window either.
    if (drawing_over)
        return true;
    const CpuFrame& drawn = cpu_frames[drawing];
    drawing = 1 - drawing;
    start_cpu_frame(read_elapsed);
    upload_frame(drawn);
    return false;
}

}  // namespace

bool draw_next_frame(uint32_t (*read_elapsed)())
{
    // Once, with the context current: the driver does not change while the show runs.
    if (!path_chosen) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        frame_path = choose_frame_path(renderer, std::getenv("KORVAN_RENDERER"));
        path_chosen = true;
        // The clouds were loaded just before the first frame.
        if (frame_path == FramePath::cpu)
            prepare_scene_clouds();
    }
    if (frame_path == FramePath::gl)
        return draw_show_at(read_elapsed());
    return draw_next_cpu_frame(read_elapsed);
}
