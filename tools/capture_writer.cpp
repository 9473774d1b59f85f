// tools/capture_writer.cpp: hands read-back frames to a writing thread, two buffers deep.
#include "tools/capture_writer.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Passes filled pixel buffers from a drawing thread to a writing thread through two slots used in
// turn, so one frame can be drawn while the one before it is written. The caller starts the
// writer, repeats next_frame_buffer, filling and queue_frame, and ends with finish_frame_writer,
// which lets queued frames drain and joins the thread. A slot's queued flag says whose it is: the
// writer's when set, the drawing side's when clear. One mutex guards the flags and one condition
// variable wakes both sides.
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
static std::mutex lock;
static std::condition_variable changed;
static std::thread writer;

static void write_frames()
{
    for (;;) {
        FrameSlot* slot = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [] { return slots[write_slot].queued || finishing; });
            // finishing ends the loop only once the next slot is empty, so frames queued before
            // the end still get their turn.
            if (!slots[write_slot].queued)
                return;
            slot = &slots[write_slot];
        }
        // The slot is ours until it is marked free: the drawing side never touches a queued slot.
        std::string why;
        // Runs outside the lock so that the drawing side can fill the other slot meanwhile. After
        // a failure the sink is no longer called and queued slots are just freed.
        bool written = failed || frame_sink(slot->pixels.data(), slot->index, why);
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!written && !failed) {
                failed = true;
                failure = why;
            }
            slot->queued = false;
            write_slot = 1 - write_slot;
        }
        changed.notify_all();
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
    writer = std::thread(write_frames);
}

unsigned char* next_frame_buffer()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [] { return !slots[fill_slot].queued || failed; });
    if (failed)
        return nullptr;
    return slots[fill_slot].pixels.data();
}

void queue_frame(uint64_t index)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        slots[fill_slot].index = index;
        slots[fill_slot].queued = true;
        fill_slot = 1 - fill_slot;
    }
    changed.notify_all();
}

bool finish_frame_writer(std::string& why)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        finishing = true;
    }
    changed.notify_all();
    if (writer.joinable())
        writer.join();
    if (failed)
        why = failure;
    return !failed;
}
