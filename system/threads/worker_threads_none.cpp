// system/threads/worker_threads_none.cpp: a system with no threads (a browser page that is not cross-origin
// isolated): the pool is the calling thread alone.
#include "system/threads/worker_threads.h"

bool start_worker()
{
    return false;
}

void run_round(int jobs, PoolJob job, void* context, int)
{
    for (int i = 0; i < jobs; ++i)
        job(i, context);
}
