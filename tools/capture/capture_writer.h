// tools/capture/capture_writer.h: hands read-back frames to a writing thread, two buffers deep, so that
// the next frame is drawn and read while the last one is still being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes one frame (rows from the bottom, as GL reads them); false with a reason on failure.
using FrameSink = bool (*)(const unsigned char* pixels, uint64_t index, std::string& why);

void start_frame_writer(size_t frame_bytes, FrameSink sink);

// A buffer to read the next frame into; waits while both are being written. Null once a write
// has failed: stop and call finish_frame_writer for the reason.
unsigned char* next_frame_buffer();

// Queues the buffer last returned by next_frame_buffer as frame index.
void queue_frame(uint64_t index);

// Waits for every queued frame to be written and stops the thread; false with the first
// failure's reason.
bool finish_frame_writer(std::string& why);
