// raster/cpu_frame.cpp: sizing and clearing the CPU renderer's picture.
#include "raster/cpu_frame.h"

#include <algorithm>
#include <cstring>

uint8_t clear_level_byte(float level)
{
    if (!(level > 0.0f))
        return 0;
    if (level >= 1.0f)
        return 255;
    // Scaled so that the byte lands in the low bits of the mantissa, rounded there.
    float scaled = level * (255.0f / 256.0f) + 32768.0f;
    uint32_t bits;
    std::memcpy(&bits, &scaled, sizeof bits);
    return uint8_t(bits);
}

void clear_cpu_frame(CpuFrame& frame, float level)
{
    const size_t pixels = size_t(frame_width) * frame_height;
    frame.colour.resize(pixels);
    frame.depth.resize(pixels);
    uint32_t grey = clear_level_byte(level);
    std::fill(frame.colour.begin(), frame.colour.end(), 0xff000000u | grey * 0x010101u);
    std::fill(frame.depth.begin(), frame.depth.end(), depth_far);
}
