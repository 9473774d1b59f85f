// raster/band_pass.h: one band's splats depth-tested and blended in its tile, written once over
// a lane layer (lanes_*.h) so that every instruction set runs the same steps.
#pragma once

#include <cstdint>

#include "raster/band_tile.h"
#include "raster/splat_bins.h"

// The lane functions take and return vectors wider than the default target passes in registers;
// each entry point inlines all of them (flatten), so no vector crosses a call and the warning
// about that calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Draws count splats into tile, in order, and returns how many failed the depth test on all
// four pixels. keep_lowest is what a splat at the pass's lowest opacity keeps of the
// destination; a splat whose opacity bit is set keeps one less.
template <class Lanes>
inline size_t draw_splats(uint64_t* tile, const Splat* splats, size_t count, uint32_t keep_lowest)
{
    size_t hidden = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t s = splats[i].bits;
        // The pixels that pass the depth test: those whose depth is farther than the splat's.
        const uint32_t depth = splat_depth(Splat{s});
        uint64_t* at = tile + splat_place(Splat{s});
        const typename Lanes::Quad old = Lanes::load(at);
        const typename Lanes::Mask nearer = Lanes::nearer(old, depth);
        // Most splats of a dense cloud lie wholly behind what is drawn: they leave the tile
        // alone, so that a later splat's load need not wait for their store.
        if (Lanes::none(nearer)) {
            ++hidden;
            continue;
        }
        const uint32_t keep = keep_lowest - splat_opacity_bit(Splat{s});
        const typename Lanes::Quad drawn = Lanes::or_bits(
            Lanes::blend(old, splat_colour(Splat{s}), keep), tile_pixel(0xff000000u, depth));
        Lanes::store(at, Lanes::select(nearer, drawn, old));
    }
    return hidden;
}
