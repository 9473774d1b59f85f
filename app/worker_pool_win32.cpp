// app/worker_pool_win32.cpp: run_jobs on Win32 worker threads that sleep between calls.
#include <windows.h>

#include "raster/worker_pool.h"

namespace {

// The workers wait on this state until the process ends; it is never torn down.
SRWLOCK pool_lock = SRWLOCK_INIT;
CONDITION_VARIABLE work_ready = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE work_done = CONDITION_VARIABLE_INIT;
// Tells a worker that a new batch is there: it differs from the worker's own seen value until that
// worker has joined the batch.
unsigned generation = 0;
int busy_workers = 0;
volatile LONG next_job = 0;
int job_count = 0;
PoolJob pool_job = nullptr;
void* pool_context = nullptr;

int wanted_threads = 0;
int thread_count = 0;  // 0 until the workers are started

int take_job()
{
    // InterlockedIncrement returns the value after adding, so 1 is taken off to make the first
    // index 0.
    return int(InterlockedIncrement(&next_job)) - 1;
}

void take_jobs()
{
    for (int i = take_job(); i < job_count; i = take_job())
        pool_job(i, pool_context);
}

DWORD WINAPI worker_main(void*)
{
    unsigned seen = 0;
    for (;;) {
        AcquireSRWLockExclusive(&pool_lock);
        // Tested in a loop because a condition variable can wake without cause; the lock is held
        // again each time the test runs.
        while (generation == seen)
            SleepConditionVariableSRW(&work_ready, &pool_lock, INFINITE, 0);
        seen = generation;
        ReleaseSRWLockExclusive(&pool_lock);
        take_jobs();
        AcquireSRWLockExclusive(&pool_lock);
        // The last worker out wakes the caller. Until then run_jobs does not return, so context
        // stays valid for jobs still running.
        if (--busy_workers == 0)
            WakeConditionVariable(&work_done);
        ReleaseSRWLockExclusive(&pool_lock);
    }
}

void start_pool()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    int cores = int(system.dwNumberOfProcessors);
    thread_count = wanted_threads > 0 ? wanted_threads : (cores > 0 ? cores : 1);
    for (int i = 1; i < thread_count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, worker_main, nullptr, 0, nullptr);
        // If creation fails at i = 3, the caller and workers 1 and 2 exist, which makes 3 threads.
        // Too high a count would leave run_jobs waiting for a worker that never came.
        if (!thread) {
            // Fewer workers: the jobs still all run, on the threads there are.
            thread_count = i;
            break;
        }
        // Closing the handle does not stop the thread; nothing here needs to join it.
        CloseHandle(thread);
    }
}

}  // namespace

void set_pool_threads(int threads)
{
    if (thread_count == 0)
        wanted_threads = threads;
}

int pool_threads()
{
    if (thread_count == 0)
        start_pool();
    return thread_count;
}

void run_jobs(int jobs, PoolJob job, void* context)
{
    // With one thread or at most one job, everything runs in order on the caller and no worker is
    // woken.
    if (pool_threads() == 1 || jobs <= 1) {
        for (int i = 0; i < jobs; ++i)
            job(i, context);
        return;
    }
    // The whole batch is set up under the lock, so a worker that sees the new generation also sees
    // its job, context, count and reset index.
    AcquireSRWLockExclusive(&pool_lock);
    pool_job = job;
    pool_context = context;
    job_count = jobs;
    InterlockedExchange(&next_job, 0);
    busy_workers = thread_count - 1;
    ++generation;
    ReleaseSRWLockExclusive(&pool_lock);
    WakeAllConditionVariable(&work_ready);
    take_jobs();
    AcquireSRWLockExclusive(&pool_lock);
    while (busy_workers != 0)
        SleepConditionVariableSRW(&work_done, &pool_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&pool_lock);
}
