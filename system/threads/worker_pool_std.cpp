// system/threads/worker_pool_std.cpp: the worker pool's threads on std::thread, sleeping between rounds.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "system/threads/worker_threads.h"

namespace {

// Made once and never destroyed: the workers wait on it until the process ends.
struct Pool {
    std::mutex mutex;
    std::condition_variable work_ready, work_done;
    // Goes up once a round. Each worker compares it with the last number it saw, so a stray
    // wake-up starts nothing and no round is run twice.
    unsigned generation = 0;
    int busy_workers = 0;
    // Atomic because threads draw indices from it without the mutex.
    std::atomic<int> next_job{0};
    int job_count = 0;
    PoolJob job = nullptr;
    void* context = nullptr;
};

Pool& pool = *new Pool;

void take_jobs()
{
    // Each fetch_add hands an index to one thread alone. With 3 jobs, 0, 1 and 2 are run and a
    // thread that draws 3 or more stops.
    for (int i = pool.next_job.fetch_add(1); i < pool.job_count; i = pool.next_job.fetch_add(1))
        pool.job(i, pool.context);
}

void worker_main()
{
    // Matches the pool's first generation, so workers must be started before the first round; one
    // slow to wake still sees 1 and joins in.
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.work_ready.wait(lock, [&] { return pool.generation != seen; });
            seen = pool.generation;
        }
        take_jobs();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // Counted down only after this worker has run out of jobs, so zero means no worker is
        // still using the round's fields.
        if (--pool.busy_workers == 0)
            pool.work_done.notify_one();
    }
}

}  // namespace

bool start_worker()
{
    try {
        std::thread(worker_main).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void run_round(int jobs, PoolJob job, void* context, int workers)
{
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.job = job;
        pool.context = context;
        pool.job_count = jobs;
        pool.next_job.store(0);
        // Must equal the number of workers started, as each counts down once, even if it got no
        // job.
        pool.busy_workers = workers;
        ++pool.generation;
    }
    pool.work_ready.notify_all();
    take_jobs();
    std::unique_lock<std::mutex> lock(pool.mutex);
    // The caller running out of indices is not enough: workers may still be inside their last
    // jobs.
    pool.work_done.wait(lock, [] { return pool.busy_workers == 0; });
}
