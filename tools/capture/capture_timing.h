// tools/capture/capture_timing.h: which frames a capture holds and the show moment of each.
#pragma once

#include <cstdint>

// Frames first, first + 1, ..., first + count - 1 of the show's frame sequence at a rate.
struct FrameRange {
    uint64_t first = 0;
    uint64_t count = 0;
};

// The elapsed show time of frame k at fps frames a second: 1000 k / fps ms, rounded down.
uint32_t frame_elapsed_ms(uint64_t k, uint32_t fps);

// The frames whose elapsed time lies in [from_ms, to_ms).
FrameRange frames_between(uint32_t from_ms, uint32_t to_ms, uint32_t fps);

// Where frame k sits on a video's own timeline, in microseconds: k / fps seconds.
uint64_t frame_video_time_us(uint64_t k, uint32_t fps);
