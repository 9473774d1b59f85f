// system/threads/worker_pool.cpp: run_jobs over the system's worker threads, started on first use.
#include "system/threads/worker_pool.h"

#include "system/threads/core_count.h"
#include "system/threads/worker_threads.h"

static int wanted_threads = 0;
static int thread_count = 0;  // 0 until the workers are started

static void start_pool()
{
    const int wanted = wanted_threads > 0 ? wanted_threads : usable_cores();
    // A thread the system will not give leaves the work to those that started.
    thread_count = 1;
    while (thread_count < wanted && start_worker())
        ++thread_count;
}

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
    if (pool_threads() == 1 || jobs <= 1) {
        for (int i = 0; i < jobs; ++i)
            job(i, context);
        return;
    }
    run_round(jobs, job, context, thread_count - 1);
}
