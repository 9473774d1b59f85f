// app/worker_pool_std.cpp: run_jobs on std::thread workers that sleep between calls.
#include "raster/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Made once and never destroyed: the workers wait on it until the process ends.
struct Pool {
    std::mutex mutex;
    std::condition_variable work_ready, work_done;
    // Goes up by one for each shared batch. Workers compare it with the last value they saw, so a
    // stray wake-up starts nothing and a notify sent before a worker waits is not lost.
    unsigned generation = 0;
    int busy_workers = 0;
    std::atomic<int> next_job{0};
    int job_count = 0;
    PoolJob job = nullptr;
    void* context = nullptr;
};

Pool& pool = *new Pool;
int wanted_threads = 0;
int thread_count = 0;  // 0 until the workers are started

void take_jobs()
{
    // Each claim hands out an index once, and a thread stops at its first index past the end. With
    // 10 jobs and 4 threads, next_job finishes at 14.
    for (int i = pool.next_job.fetch_add(1); i < pool.job_count; i = pool.next_job.fetch_add(1))
        pool.job(i, pool.context);
}

void worker_main()
{
    // A worker that gets going only after the first batch was posted still finds 1 against its 0
    // and joins in, as the busy count expects of it.
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.work_ready.wait(lock, [&] { return pool.generation != seen; });
            seen = pool.generation;
        }
        take_jobs();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // Counted down even by a worker that found no job left, since run_jobs waits for every
        // worker to leave take_jobs before the job fields may change again.
        if (--pool.busy_workers == 0)
            pool.work_done.notify_one();
    }
}

void start_pool()
{
    int cores = int(std::thread::hardware_concurrency());
    const int wanted = wanted_threads > 0 ? wanted_threads : (cores > 0 ? cores : 1);
    // A thread the system will not give leaves the work to those that started.
    thread_count = 1;
    // Starts at 1 because the thread calling run_jobs is counted too: 4 wanted threads make 3
    // workers.
    for (int i = 1; i < wanted; ++i) {
        try {
            std::thread(worker_main).detach();
        } catch (const std::system_error&) {
            break;
        }
        ++thread_count;
    }
}

}  // namespace

void set_pool_threads(int threads)
{
    // The count is fixed once the workers run, so a later call changes nothing.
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
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.job = job;
        pool.context = context;
        pool.job_count = jobs;
        pool.next_job.store(0);
        pool.busy_workers = thread_count - 1;
        ++pool.generation;
    }
    pool.work_ready.notify_all();
    // The caller takes jobs as well, then waits for the workers still finishing theirs.
    take_jobs();
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.work_done.wait(lock, [] { return pool.busy_workers == 0; });
}
