// system/threads/tool_threads.h: threads for the tools' helpers, with a lock and signals to wait on; one
// implementation per system.
#pragma once

#include <memory>

struct ToolThread;
struct ToolLock;
struct ToolSignal;

// Starts main(context) on a new thread; null when the system refuses one.
ToolThread* start_tool_thread(void (*main)(void* context), void* context);
// Waits for the thread to end and frees it.
void join_tool_thread(ToolThread* thread);

ToolLock* new_tool_lock();
void delete_tool_lock(ToolLock* lock);
void hold_lock(ToolLock& lock);
void release_lock(ToolLock& lock);

ToolSignal* new_tool_signal();
void delete_tool_signal(ToolSignal* signal);
// With the lock held: releases it, sleeps until the signal is raised (or for no reason, so wait
// in a loop on the condition), and holds it again.
void wait_for_signal(ToolSignal& signal, ToolLock& lock);
// Wakes every thread waiting for the signal.
void raise_signal(ToolSignal& signal);

struct ToolLockDelete { void operator()(ToolLock* lock) const { delete_tool_lock(lock); } };
struct ToolSignalDelete { void operator()(ToolSignal* signal) const { delete_tool_signal(signal); } };
using OwnedLock = std::unique_ptr<ToolLock, ToolLockDelete>;
using OwnedSignal = std::unique_ptr<ToolSignal, ToolSignalDelete>;

// Holds the lock for as long as it lives.
struct LockHeld {
    ToolLock& lock;
    explicit LockHeld(ToolLock& l) : lock(l) { hold_lock(lock); }
    ~LockHeld() { release_lock(lock); }
    LockHeld(const LockHeld&) = delete;
    LockHeld& operator=(const LockHeld&) = delete;
};
