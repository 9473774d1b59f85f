// system/threads/tool_threads_std.cpp: the tools' threads, lock and signals on the C++ library's own.
#include "system/threads/tool_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Wraps the C++ library's thread, mutex and condition variable in the opaque types that the tools
// hold by pointer. A thread must be joined exactly once, which also frees it.
struct ToolThread { std::thread thread; };
struct ToolLock { std::mutex mutex; };
struct ToolSignal { std::condition_variable condition; };

ToolThread* start_tool_thread(void (*main)(void* context), void* context)
{
    try {
        return new ToolThread{std::thread(main, context)};
    } catch (const std::system_error&) {
        // Only a refused thread becomes null; running out of memory still throws.
        return nullptr;
    }
}

void join_tool_thread(ToolThread* thread)
{
    // Must come before the delete, as destroying a joinable std::thread ends the program.
    thread->thread.join();
    delete thread;
}

ToolLock* new_tool_lock() { return new ToolLock; }
void delete_tool_lock(ToolLock* lock) { delete lock; }
void hold_lock(ToolLock& lock) { lock.mutex.lock(); }
void release_lock(ToolLock& lock) { lock.mutex.unlock(); }

ToolSignal* new_tool_signal() { return new ToolSignal; }
void delete_tool_signal(ToolSignal* signal) { delete signal; }

void wait_for_signal(ToolSignal& signal, ToolLock& lock)
{
    // Adopts the mutex the caller already holds; locking it again would be undefined.
    std::unique_lock<std::mutex> held(lock.mutex, std::adopt_lock);
    signal.condition.wait(held);
    // Leaves the mutex locked for the caller, where the destructor would unlock it.
    held.release();
}

void raise_signal(ToolSignal& signal) { signal.condition.notify_all(); }
