// app/frame/frame_thread_win32.cpp: the frame thread on Win32, sleeping between jobs.
#include <windows.h>

#include "app/frame/frame_thread.h"

namespace {

// The thread waits on this state until the process ends; it is never torn down.
SRWLOCK frame_lock = SRWLOCK_INIT;
CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
FrameJob frame_job = nullptr;  // set while a job is handed over or running
void* frame_context = nullptr;
bool started = false;
bool refused = false;

DWORD WINAPI frame_thread_main(void*)
{
    AcquireSRWLockExclusive(&frame_lock);
    for (;;) {
        while (!frame_job)
            SleepConditionVariableSRW(&changed, &frame_lock, INFINITE, 0);
        const FrameJob job = frame_job;
        void* const context = frame_context;
        ReleaseSRWLockExclusive(&frame_lock);
        job(context);
        AcquireSRWLockExclusive(&frame_lock);
        frame_job = nullptr;
        WakeAllConditionVariable(&changed);
    }
}

}  // namespace

void start_frame_job(FrameJob job, void* context)
{
    AcquireSRWLockExclusive(&frame_lock);
    if (!started) {
        started = true;
        HANDLE thread = CreateThread(nullptr, 0, frame_thread_main, nullptr, 0, nullptr);
        if (thread)
            CloseHandle(thread);
        else
            refused = true;
    }
    if (refused) {
        ReleaseSRWLockExclusive(&frame_lock);
        job(context);
        return;
    }
    frame_job = job;
    frame_context = context;
    WakeAllConditionVariable(&changed);
    ReleaseSRWLockExclusive(&frame_lock);
}

void wait_frame_job()
{
    AcquireSRWLockExclusive(&frame_lock);
    while (frame_job)
        SleepConditionVariableSRW(&changed, &frame_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&frame_lock);
}
