// raster/cpu_frame.h: the picture the CPU renderer draws into: 1280 x 720 colour and depth in memory.
#pragma once

#include <cstdint>
#include <vector>

constexpr int frame_width = 1280;
constexpr int frame_height = 720;
constexpr uint32_t depth_far = 0xffffffu;  // the cleared 24-bit depth

// Colour pixels as the bytes red, green, blue, 255 (little-endian 0xffBBGGRR) and 24-bit depths,
// both top row first.
struct CpuFrame {
    std::vector<uint32_t> colour;
    std::vector<uint32_t> depth;
};

// Gives the frame its size (once) and clears it to grey level and the far depth.
void clear_cpu_frame(CpuFrame& frame, float level);

// The byte GL's clear writes for a colour level.
uint8_t clear_level_byte(float level);
