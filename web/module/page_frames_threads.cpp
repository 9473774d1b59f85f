// web/module/page_frames_threads.cpp: the frames on a frame thread: each display frame the page's
// thread shows the newest finished frame and lets the frame thread (with the worker pool) start
// one more; a frame that takes longer than a display frame is followed by the next at once, so
// the frames come as fast as they are drawn, not at a whole number of display frames each. The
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

// Three frames: the one the frame thread draws into, the newest finished one, and the one the
// page's thread showed last; they change hands only by the exchange of newest.
CpuFrame frames[3];
int drawing_into = 0;  // the frame thread's
int shown_last = 2;    // the page's thread's

// The newest finished frame: its number, whether it is new since the page's thread took one, and
// whether its moment is past the show's end.
constexpr uint32_t frame_number_bits = 3, frame_is_new = 4, frame_is_over = 8;
std::atomic<uint32_t> newest{1};

// 1 once a display frame lets the frame thread start a frame (the futex it waits on); started
// frames take it back. While held, no frame is started (the clouds are being loaded, or a still
// drawn on the page's thread); busy while one is drawn.
std::atomic<uint32_t> start_allowed{0};
std::atomic<bool> held{false};
std::atomic<uint32_t> busy{0};

// The show's moment when the page's thread last looked at the clock, and the time then (ms of
// emscripten_get_now, modulo 2^32), so that a frame started later starts at its own moment.
std::atomic<uint64_t> clock_reading{0};
ShowClock show_clock;
enum class Thread { not_started, running, refused } thread = Thread::not_started;

uint32_t now_ms()
{
    return uint32_t(uint64_t(emscripten_get_now()));
}

uint32_t moment_now()
{
    const uint64_t reading = clock_reading.load();
    const uint32_t since = now_ms() - uint32_t(reading);
    // The threads' clocks agree to within the time a message takes between them.
    return uint32_t(reading >> 32) + (since < 1000 ? since : 0);
}

// Waits for a frame to start; false when held meanwhile (then no frame is started).
bool frame_may_start()
{
    uint32_t allowed;
    while ((allowed = start_allowed.load()) == 0 || held.load())
        emscripten_futex_wait(&start_allowed, allowed, INFINITY);
    start_allowed.store(0);
    busy.store(1);
    if (!held.load())
        return true;
    busy.store(0);
    emscripten_futex_wake(&busy, 1);
    return false;
}

void* frame_thread_main(void*)
{
    for (;;) {
        if (!frame_may_start())
            continue;
        const bool over = cpu_draw_show_at(frames[drawing_into], moment_now());
        const uint32_t finished = uint32_t(drawing_into) | frame_is_new | (over ? frame_is_over : 0);
        drawing_into = int(newest.exchange(finished) & frame_number_bits);
        busy.store(0);
        emscripten_futex_wake(&busy, 1);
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
    static bool show_over = false;
    if (!frame_thread_runs()) {
        if (cpu_draw_show_at(frames[0], advance_clock(show_clock, clock_ms())))
            return page_show_over;
        show_frame_on_page(frames[0]);
        return page_frame_shown;
    }
    if (show_over)
        return page_show_over;
    const uint64_t moment = advance_clock(show_clock, clock_ms());
    clock_reading.store(moment << 32 | now_ms());
    uint32_t taken = 0;
    if (newest.load() & frame_is_new) {
        taken = newest.exchange(uint32_t(shown_last));
        shown_last = int(taken & frame_number_bits);
    }
    if (taken & frame_is_over) {
        show_over = true;
        return page_show_over;
    }
    held.store(false);
    start_allowed.store(1);
    emscripten_futex_wake(&start_allowed, 1);
    if (!(taken & frame_is_new))
        return page_frame_not_ready;
    show_frame_on_page(frames[shown_last]);
    return page_frame_shown;
}

void settle_page_frames()
{
    // Only while files are taken in or a still is drawn, never in the animation loop.
    held.store(true);
    while (busy.load() != 0)
        emscripten_futex_wait(&busy, 1, 1.0);
}
