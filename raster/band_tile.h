// raster/band_tile.h: the pixels of one band while its splats are drawn: colour and depth side by
// side in 64 bits, with a border a pixel wide all round, and the 8-bit blend of one colour.
#pragma once

#include <cstdint>

#include "raster/cpu_frame.h"
#include "raster/point_rules.h"

constexpr int band_rows = 16;
constexpr int band_count = (frame_height + band_rows - 1) / band_rows;

// A tile holds the band's rows with one row above and one below, each row with one column to its
// left and one to its right, so that every splat whose corner lies in it is whole: what lands on
// the border is thrown away.
constexpr int tile_stride = frame_width + 2;
constexpr int tile_rows = band_rows + 2;
constexpr size_t tile_pixels = size_t(tile_stride) * tile_rows;

// A tile pixel: the colour in the low 32 bits, the 24-bit depth above them.
constexpr uint64_t tile_pixel(uint32_t colour, uint32_t depth)
{
    return uint64_t(colour) | uint64_t(depth) << 32;
}

// The source bytes (already scaled by their opacity) plus the destination's scaled by keep,
// each byte saturated at 255; the fourth byte is 0.
RASTER_INLINE uint32_t blend_colour(uint32_t destination, uint32_t scaled_source, uint32_t keep)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sum =
            (scaled_source >> shift & 0xff) + scale_byte(destination >> shift & 0xff, keep);
        out |= (sum < 255 ? sum : 255) << shift;
    }
    return out;
}
