// app/frame/frame_thread_std.cpp: the frame thread on std::thread, sleeping between jobs.
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/frame/frame_thread.h"

namespace {

// Made once and never destroyed: the thread waits on it until the process ends.
struct FrameThread {
    std::mutex mutex;
    std::condition_variable changed;
    FrameJob job = nullptr;  // set while a job is handed over or running
    void* context = nullptr;
    bool started = false;
    bool refused = false;
};

FrameThread& frame_thread = *new FrameThread;

void frame_thread_main()
{
    std::unique_lock<std::mutex> lock(frame_thread.mutex);
    for (;;) {
        frame_thread.changed.wait(lock, [] { return frame_thread.job != nullptr; });
        const FrameJob job = frame_thread.job;
        void* const context = frame_thread.context;
        lock.unlock();
        job(context);
        lock.lock();
        frame_thread.job = nullptr;
        frame_thread.changed.notify_all();
    }
}

}  // namespace

void start_frame_job(FrameJob job, void* context)
{
    std::unique_lock<std::mutex> lock(frame_thread.mutex);
    if (!frame_thread.started) {
        frame_thread.started = true;
        try {
            std::thread(frame_thread_main).detach();
        } catch (const std::system_error&) {
            frame_thread.refused = true;
        }
    }
    if (frame_thread.refused) {
        lock.unlock();
        job(context);
        return;
    }
    frame_thread.job = job;
    frame_thread.context = context;
    frame_thread.changed.notify_all();
}

void wait_frame_job()
{
    std::unique_lock<std::mutex> lock(frame_thread.mutex);
    frame_thread.changed.wait(lock, [] { return frame_thread.job == nullptr; });
}
