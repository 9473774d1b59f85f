// tools/capture/capture_writer.cpp: hands read-back frames to a writing thread, two buffers deep.
#include "tools/capture/capture_writer.h"

#include <utility>
#include <vector>

#include "system/threads/tool_threads.h"

// Passes frames from the drawing side to one writing thread through two slots. After
// start_frame_writer the drawing side calls next_frame_buffer and queue_frame in turn, then
// finish_frame_writer; both sides alternate between the slots, so frames are written in the order
// queued. A slot's queued flag, changed under lock, says which side may touch its pixels.
struct FrameSlot {
    std::vector<unsigned char> pixels;
    uint64_t index = 0;
    bool queued = false;
};

static FrameSlot slots[2];
static size_t fill_slot = 0;   // the slot the drawing side fills next
static size_t write_slot = 0;  // the slot the writing thread writes next
static FrameSink frame_sink = nullptr;
static bool finishing = false;
static bool failed = false;
static std::string failure;
static OwnedLock lock{new_tool_lock()};
static OwnedSignal changed{new_tool_signal()};
static ToolThread* writer = nullptr;

static void write_frames(void*)
{
    for (;;) {
        FrameSlot* slot = nullptr;
        {
            LockHeld held(*lock);
            // Tested again after every wake-up, because both sides raise the same signal.
            while (!slots[write_slot].queued && !finishing)
                wait_for_signal(*changed, *lock);
            // Reached with an empty slot only when finishing, so frames already queued are written
            // before the thread ends.
            if (!slots[write_slot].queued)
                return;
            slot = &slots[write_slot];
        }
        // The slot is ours until it is marked free: the drawing side never touches a queued slot.
        std::string why;
        // Runs without the lock, so drawing can go on meanwhile. After a failure the sink is no
        // longer called, but slots are still freed.
        bool written = failed || frame_sink(slot->pixels.data(), slot->index, why);
        {
            LockHeld held(*lock);
            if (!written && !failed) {
                failed = true;
                failure = why;
            }
            slot->queued = false;
            write_slot = 1 - write_slot;
        }
        raise_signal(*changed);
    }
}

void start_frame_writer(size_t frame_bytes, FrameSink sink)
{
    for (FrameSlot& slot : slots) {
        slot.pixels.assign(frame_bytes, 0);
        slot.queued = false;
    }
    fill_slot = write_slot = 0;
    frame_sink = sink;
    finishing = failed = false;
    failure.clear();
    writer = start_tool_thread(write_frames, nullptr);
    // Marking the failure here makes next_frame_buffer return null instead of handing out slots
    // that nobody would empty.
    if (!writer) {
        failed = true;
        failure = "cannot start the thread that writes the frames";
    }
}

unsigned char* next_frame_buffer()
{
    LockHeld held(*lock);
    while (slots[fill_slot].queued && !failed)
        wait_for_signal(*changed, *lock);
    if (failed)
        return nullptr;
    // fill_slot moves on only in queue_frame, so asking twice without queueing gives the same
    // buffer.
    return slots[fill_slot].pixels.data();
}

void queue_frame(uint64_t index)
{
    {
        LockHeld held(*lock);
        slots[fill_slot].index = index;
        slots[fill_slot].queued = true;
        fill_slot = 1 - fill_slot;
    }
    raise_signal(*changed);
}

bool finish_frame_writer(std::string& why)
{
    {
        LockHeld held(*lock);
        finishing = true;
    }
    raise_signal(*changed);
    if (writer)
        join_tool_thread(std::exchange(writer, nullptr));
    // The writing thread has been joined by now, so these are read without the lock.
    if (failed)
        why = failure;
    return !failed;
}
