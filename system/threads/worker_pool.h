// system/threads/worker_pool.h: running numbered jobs on all cores; one implementation per system beside it.
#pragma once

// Runs job(i, context) for every i from 0 to jobs - 1, on the worker threads and the calling
// thread, and returns when all have finished. Jobs are taken in any order.
using PoolJob = void (*)(int job, void* context);
void run_jobs(int jobs, PoolJob job, void* context);

// How many threads run_jobs uses (the caller's included); 1 runs every job on the caller.
int pool_threads();

// Sets the thread count before the first run_jobs (0: one per core). Later calls are ignored.
void set_pool_threads(int threads);
