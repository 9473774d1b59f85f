// system/threads/tool_threads_win32.cpp: the tools' threads on Win32, with a slim lock and condition variables.
#include "system/threads/tool_threads.h"

#include <windows.h>

// Runs each tool thread from a heap record that holds its handle, function and context. The new
// thread reads that record, so it must live until join_tool_thread has waited for the end and
// frees it. Locks and signals wrap the slim lock and condition variable, which need no teardown
// beyond the delete.
struct ToolThread {
    HANDLE handle = nullptr;
    void (*main)(void*) = nullptr;
    void* context = nullptr;
};
struct ToolLock { SRWLOCK lock = SRWLOCK_INIT; };
struct ToolSignal { CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT; };

static DWORD WINAPI run_tool_thread(void* thread)
{
    ToolThread* t = static_cast<ToolThread*>(thread);
    t->main(t->context);
    return 0;
}

ToolThread* start_tool_thread(void (*main)(void* context), void* context)
{
    ToolThread* thread = new ToolThread{nullptr, main, context};
    // The thread may run before handle is assigned; that does no harm, since run_tool_thread reads
    // only main and context, both set already.
    thread->handle = CreateThread(nullptr, 0, run_tool_thread, thread, 0, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void join_tool_thread(ToolThread* thread)
{
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

ToolLock* new_tool_lock() { return new ToolLock; }
void delete_tool_lock(ToolLock* lock) { delete lock; }
// A slim lock is not recursive: a thread that takes it twice blocks itself.
void hold_lock(ToolLock& lock) { AcquireSRWLockExclusive(&lock.lock); }
void release_lock(ToolLock& lock) { ReleaseSRWLockExclusive(&lock.lock); }

ToolSignal* new_tool_signal() { return new ToolSignal; }
void delete_tool_signal(ToolSignal* signal) { delete signal; }

void wait_for_signal(ToolSignal& signal, ToolLock& lock)
{
    // The final 0 says the lock is held exclusively, as hold_lock takes it.
    SleepConditionVariableSRW(&signal.condition, &lock.lock, INFINITE, 0);
}

void raise_signal(ToolSignal& signal) { WakeAllConditionVariable(&signal.condition); }
