// raster/splat_bins.h: the CPU renderer's two passes and what passes between them: points
// projected into per-band lists of splats, in file order, then each band drawn from its lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "raster/band_tile.h"
#include "raster/cloud_culling.h"
#include "raster/cpu_frame.h"
#include "raster/point_rules.h"

constexpr uint32_t points_per_chunk = 1u << 16;
static_assert(points_per_chunk % cull_block_points == 0);

// One projected point as one band sees it, in 64 bits: its colour bytes already scaled by its
// opacity (bits 0-23), whether that opacity byte is one above the pass's lowest (bit 24), where
// its top-left pixel lies in the band's tile (bits 25-39) and its 24-bit depth (bits 40-63).
struct Splat {
    uint64_t bits;
};

static_assert(tile_pixels <= 1u << 15);

// The band-independent part of a splat: scaled colour with the opacity bit, and depth.
RASTER_INLINE uint64_t splat_colour_and_depth(uint32_t colour_and_bit, uint32_t depth)
{
    return uint64_t(colour_and_bit) | uint64_t(depth) << 40;
}

// The splat whose top-left pixel is at column, row, for the band whose top row is top; the row
// runs from top - 1 (only the band's first row covered) to top + 15, the column from -1.
constexpr int splat_place_shift = 25;

RASTER_INLINE Splat place_splat(uint64_t colour_and_depth, int column, int row, int top)
{
    const uint32_t place = uint32_t(row - top + 1) * tile_stride + uint32_t(column + 1);
    return Splat{colour_and_depth | uint64_t(place) << splat_place_shift};
}

// What a splat's bits change by when it moves band_rows rows up the tile.
constexpr uint64_t splat_band_step = uint64_t(band_rows * tile_stride) << splat_place_shift;

// The splat as the next band down sees it: band_rows rows higher in that band's tile. Only
// meaningful for a splat whose second row lies in that band.
RASTER_INLINE Splat splat_in_band_below(Splat s)
{
    return Splat{s.bits - splat_band_step};
}

RASTER_INLINE uint32_t splat_colour(Splat s) { return uint32_t(s.bits) & 0xffffffu; }
RASTER_INLINE uint32_t splat_opacity_bit(Splat s) { return uint32_t(s.bits >> 24) & 1u; }
RASTER_INLINE uint32_t splat_place(Splat s) { return uint32_t(s.bits >> splat_place_shift) & 0x7fffu; }
RASTER_INLINE uint32_t splat_depth(Splat s) { return uint32_t(s.bits >> 40); }

// Doubles the list's room; false, leaving it as it was, when the memory cannot be had (the
// splats that do not fit are then left out of the picture).
bool grow_splat_list(std::vector<Splat>& storage);

// A growable list of splats whose push is a compare and a store; it keeps its memory from
// frame to frame.
struct SplatList {
    std::vector<Splat> storage;
    size_t size = 0;

    void clear() { size = 0; }
    // Where the next count splats go, with room made for them; null when there is no memory
    // for it. Those of them that are kept are then counted in with added.
    Splat* room(size_t count)
    {
        while (storage.size() - size < count)
            if (!grow_splat_list(storage))
                return nullptr;
        return storage.data() + size;
    }
    void added(size_t count) { size += count; }
    void push(const Splat& splat)
    {
        if (size == storage.size() && !grow_splat_list(storage))
            return;
        storage[size++] = splat;
    }
    const Splat* begin() const { return storage.data(); }
    const Splat* end() const { return storage.data() + size; }
};

struct ChunkBins {
    SplatList band[band_count];
};

// One cloud drawn over the frame, or over a fresh clear of it.
struct CloudPass {
    CpuFrame* frame;
    const PointTransform* transform;
    const PointCloud* cloud;
    const CloudBounds* bounds;  // null: every block is projected
    float opacity;
    // The lowest opacity byte a point can get: carried over w, each point's is this or one more.
    uint32_t lowest_alpha;
    uint32_t chunks;
    bool clear;
    uint32_t clear_colour;
    std::atomic<int> next_band{0};  // the band drawing jobs take bands from here, in turn
    // Added up by the band jobs: the splats drawn, and those that failed the depth test on all
    // four pixels.
    std::atomic<uint64_t> splats_drawn{0}, splats_hidden{0};
};

// One list per band for every chunk of points; kept from frame to frame.
extern std::vector<ChunkBins> chunk_bins;

// True where the CPU has AVX and FMA: then the viewport's multiply-adds are fused, as llvmpipe
// fuses them there, and the projection uses the wider instructions.
bool cpu_has_fma();

// True where KORVAN_NO_FMA asks for the picture of a CPU without FMA, as WebAssembly draws it
// (any value but empty or 0).
bool fma_turned_off();

// Projects chunk number chunk of the pass's cloud into chunk_bins[chunk].
void project_job(int chunk, void* context);

// Keeps one tile for each of workers band drawing jobs, from frame to frame.
void prepare_band_tiles(int workers);

// Takes bands from the pass until none is left and draws each in tile number worker: cleared
// when the pass clears, else read from the frame, then its splats from every chunk in order,
// then written to the frame.
void draw_bands_job(int worker, void* context);

// The memory the band tiles keep, in bytes.
size_t band_tiles_kept_bytes();
