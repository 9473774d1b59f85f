// raster/lanes_scalar.h: the band pass's lane layer in plain integers, one pixel at a time; the
// reference that every wider layer must match byte for byte.
#pragma once

#include <cstdint>

#include "raster/band_tile.h"

struct ScalarLanes {
    // The 2 x 2 pixels of a splat: top left, top right, bottom left, bottom right.
    struct Quad {
        uint64_t pixel[4];
    };

    static inline Quad load(const uint64_t* at)
    {
        return {{at[0], at[1], at[tile_stride], at[tile_stride + 1]}};
    }
    static inline void store(uint64_t* at, const Quad& q)
    {
        at[0] = q.pixel[0];
        at[1] = q.pixel[1];
        at[tile_stride] = q.pixel[2];
        at[tile_stride + 1] = q.pixel[3];
    }
    using Mask = Quad;

    // All ones in each pixel whose depth is farther than depth.
    static inline Mask nearer(const Quad& q, uint32_t depth)
    {
        Mask m;
        for (int i = 0; i < 4; ++i)
            m.pixel[i] = uint32_t(q.pixel[i] >> 32) > depth ? ~0ull : 0;
        return m;
    }
    static inline bool none(const Mask& mask)
    {
        return (mask.pixel[0] | mask.pixel[1] | mask.pixel[2] | mask.pixel[3]) == 0;
    }
    static inline Quad select(const Mask& mask, const Quad& yes, const Quad& no)
    {
        Quad r;
        for (int i = 0; i < 4; ++i)
            r.pixel[i] = (yes.pixel[i] & mask.pixel[i]) | (no.pixel[i] & ~mask.pixel[i]);
        return r;
    }
    // Each pixel's colour bytes blended under the already scaled source: the low three bytes of
    // each result, the rest zero.
    static inline Quad blend(const Quad& q, uint32_t scaled_source, uint32_t keep)
    {
        Quad r;
        for (int i = 0; i < 4; ++i)
            r.pixel[i] = blend_colour(uint32_t(q.pixel[i]), scaled_source, keep);
        return r;
    }
    static inline Quad or_bits(const Quad& q, uint64_t bits)
    {
        return {{q.pixel[0] | bits, q.pixel[1] | bits, q.pixel[2] | bits, q.pixel[3] | bits}};
    }
};
