// system/threads/worker_threads.h: what each system gives the worker pool: one more sleeping
// worker, and one round of jobs shared with the workers (the cores it counts are core_count.h's).
#pragma once

#include "system/threads/worker_pool.h"

// Starts one worker thread that sleeps until a round of jobs comes; false when the system
// refuses the thread.
bool start_worker();

// Runs job(i, context) for every i below jobs on the calling thread and the workers started so
// far (workers of them), and returns when all are done.
void run_round(int jobs, PoolJob job, void* context, int workers);
