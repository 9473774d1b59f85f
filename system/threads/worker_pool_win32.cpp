// system/threads/worker_pool_win32.cpp: the worker pool's threads on Win32, sleeping between rounds.
#include <windows.h>

#include "system/threads/worker_threads.h"

namespace {

// The workers wait on this state until the process ends; it is never torn down.
SRWLOCK pool_lock = SRWLOCK_INIT;
CONDITION_VARIABLE work_ready = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE work_done = CONDITION_VARIABLE_INIT;
// The round's number. It changes under pool_lock after the job fields are set, so a worker that
// sees a new number also sees the new jobs.
unsigned generation = 0;
int busy_workers = 0;
volatile LONG next_job = 0;
int job_count = 0;
PoolJob pool_job = nullptr;
void* pool_context = nullptr;

int take_job()
{
    // InterlockedIncrement returns the value after adding, so one is taken off: the first call in
    // a round gives 0.
    return int(InterlockedIncrement(&next_job)) - 1;
}

void take_jobs()
{
    for (int i = take_job(); i < job_count; i = take_job())
        pool_job(i, pool_context);
}

DWORD WINAPI worker_main(void*)
{
    // Equals the starting generation, so a worker started before the first round sleeps until that
    // round comes.
    unsigned seen = 0;
    for (;;) {
        AcquireSRWLockExclusive(&pool_lock);
        // Testing before sleeping lets a worker that arrives after the wake-up join the round;
        // testing again after it guards against stray wake-ups.
        while (generation == seen)
            SleepConditionVariableSRW(&work_ready, &pool_lock, INFINITE, 0);
        seen = generation;
        ReleaseSRWLockExclusive(&pool_lock);
        take_jobs();
        AcquireSRWLockExclusive(&pool_lock);
        // The last worker to finish wakes the caller in run_round, the only thread that waits on
        // work_done.
        if (--busy_workers == 0)
            WakeConditionVariable(&work_done);
        ReleaseSRWLockExclusive(&pool_lock);
    }
}

}  // namespace

bool start_worker()
{
    HANDLE thread = CreateThread(nullptr, 0, worker_main, nullptr, 0, nullptr);
    if (!thread)
        return false;
    // Closing the handle does not end the thread, which runs on unjoined.
    CloseHandle(thread);
    return true;
}

void run_round(int jobs, PoolJob job, void* context, int workers)
{
    AcquireSRWLockExclusive(&pool_lock);
    pool_job = job;
    pool_context = context;
    job_count = jobs;
    InterlockedExchange(&next_job, 0);
    // Every started worker takes off one per round, so this must be their exact number or the wait
    // below goes wrong.
    busy_workers = workers;
    ++generation;
    ReleaseSRWLockExclusive(&pool_lock);
    WakeAllConditionVariable(&work_ready);
    take_jobs();
    AcquireSRWLockExclusive(&pool_lock);
    // Also keeps the next round from resetting next_job while a worker still draws from it.
    while (busy_workers != 0)
        SleepConditionVariableSRW(&work_done, &pool_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&pool_lock);
}
