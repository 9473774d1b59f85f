// tools/capture/capture_timing.cpp: which frames a capture holds and the show moment of each.
#include "tools/capture/capture_timing.h"

uint32_t frame_elapsed_ms(uint64_t k, uint32_t fps)
{
    return uint32_t(k * 1000 / fps);
}

// The first frame whose elapsed time is at least ms: floor(1000 k / fps) >= ms exactly when
// 1000 k >= ms * fps, so k is ms * fps / 1000 rounded up.
static uint64_t first_frame_from(uint32_t ms, uint32_t fps)
{
    return (uint64_t(ms) * fps + 999) / 1000;
}

FrameRange frames_between(uint32_t from_ms, uint32_t to_ms, uint32_t fps)
{
    FrameRange range;
    if (fps == 0 || from_ms >= to_ms)
        return range;
    range.first = first_frame_from(from_ms, fps);
    uint64_t end = first_frame_from(to_ms, fps);
    range.count = end > range.first ? end - range.first : 0;
    return range;
}

uint64_t frame_video_time_us(uint64_t k, uint32_t fps)
{
    return k * 1000000 / fps;
}
