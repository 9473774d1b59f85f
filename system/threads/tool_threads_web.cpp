// system/threads/tool_threads_web.cpp: the tools' threads in a browser: POSIX threads from the
// module's pool of Web Workers (none on a module without threads), refused rather than waited
// for when the pool is used up, since a page cannot start a worker while it waits.
#include "system/threads/tool_threads.h"

#include <emscripten/threading.h>
#include <pthread.h>

struct ToolThread { pthread_t thread; };
struct ToolLock { pthread_mutex_t mutex; };
struct ToolSignal { pthread_cond_t condition; };

struct ThreadStart {
    void (*main)(void* context);
    void* context;
};

static void* run_thread(void* start)
{
    ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    s.main(s.context);
    return nullptr;
}

ToolThread* start_tool_thread(void (*main)(void* context), void* context)
{
#ifdef __EMSCRIPTEN_PTHREADS__
    auto* start = new ThreadStart{main, context};
    auto* thread = new ToolThread;
    if (pthread_create(&thread->thread, nullptr, run_thread, start) == 0)
        return thread;
    delete start;
    delete thread;
#else
    (void)main;
    (void)context;
    (void)run_thread;
#endif
    return nullptr;
}

void join_tool_thread(ToolThread* thread)
{
    pthread_join(thread->thread, nullptr);
    delete thread;
}

ToolLock* new_tool_lock()
{
    auto* lock = new ToolLock;
    pthread_mutex_init(&lock->mutex, nullptr);
    return lock;
}

void delete_tool_lock(ToolLock* lock)
{
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void hold_lock(ToolLock& lock) { pthread_mutex_lock(&lock.mutex); }
void release_lock(ToolLock& lock) { pthread_mutex_unlock(&lock.mutex); }

ToolSignal* new_tool_signal()
{
    auto* signal = new ToolSignal;
    pthread_cond_init(&signal->condition, nullptr);
    return signal;
}

void delete_tool_signal(ToolSignal* signal)
{
    pthread_cond_destroy(&signal->condition);
    delete signal;
}

void wait_for_signal(ToolSignal& signal, ToolLock& lock)
{
    pthread_cond_wait(&signal.condition, &lock.mutex);
}

void raise_signal(ToolSignal& signal) { pthread_cond_broadcast(&signal.condition); }
