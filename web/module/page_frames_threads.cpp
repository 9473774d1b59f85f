// web/module/page_frames_threads.cpp: the frames on a frame thread: while the page's thread shows
// frame N, the frame thread (with the worker pool) draws frame N + 1 into the other buffer. The
// page's thread only looks at the frame thread's state and wakes it, so it never blocks in a
// frame; without the thread the frames are drawn on the page's thread.
#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "app/platform.h"
#include "web/module/web_page.h"
#include "raster/cpu_renderer.h"
#include "show/schedule.h"
#include "web/module/page_frames.h"

namespace {

// What the frame thread is doing, as the futex both threads wait and wake on.
enum FrameState : uint32_t { no_frame, drawing, drawn, over };

std::atomic<uint32_t> state{no_frame};
CpuFrame frames[2];
int drawing_into = 0;   // the buffer the frame handed out last is drawn into
uint32_t moment = 0;    // the moment it shows
ShowClock show_clock;
enum class Thread { not_started, running, refused } thread = Thread::not_started;

void* frame_thread_main(void*)
{
    for (;;) {
        uint32_t now;
        while ((now = state.load()) != drawing)
            emscripten_futex_wait(&state, now, INFINITY);
        const bool ended = cpu_draw_show_at(frames[drawing_into], moment);
        state.store(ended ? over : drawn);
    }
}

bool frame_thread_runs()
{
    if (thread == Thread::not_started) {
        pthread_t id;
        thread = pthread_create(&id, nullptr, frame_thread_main, nullptr) == 0 ? Thread::running
                                                                               : Thread::refused;
        if (thread == Thread::running)
            pthread_detach(id);
    }
    return thread == Thread::running;
}

}  // namespace

PageFrame next_page_frame()
{
    if (!frame_thread_runs()) {
        if (cpu_draw_show_at(frames[0], advance_clock(show_clock, clock_ms())))
            return page_show_over;
        show_frame_on_page(frames[0]);
        return page_frame_shown;
    }
    const uint32_t now = state.load();
    if (now == drawing)
        return page_frame_not_ready;
    if (now == over)
        return page_show_over;
    const int finished = drawing_into;
    drawing_into = 1 - drawing_into;
    moment = advance_clock(show_clock, clock_ms());
    state.store(drawing);
    emscripten_futex_wake(&state, 1);
    if (now != drawn)
        return page_frame_not_ready;
    show_frame_on_page(frames[finished]);
    return page_frame_shown;
}

void settle_page_frames()
{
    // Only while files are taken in or a still is drawn, never in the animation loop.
    while (state.load() == drawing)
        emscripten_futex_wait(&state, drawing, 1.0);
}
