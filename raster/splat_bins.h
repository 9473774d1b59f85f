// raster/splat_bins.h: the CPU renderer's two passes and what passes between them: points
// projected into per-band lists of splats, in file order, then each band drawn from its lists.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/cloud_culling.h"
#include "raster/cpu_frame.h"
#include "raster/point_rules.h"

constexpr int band_rows = 16;
constexpr int band_count = (frame_height + band_rows - 1) / band_rows;
constexpr uint32_t points_per_chunk = 1u << 16;
static_assert(points_per_chunk % cull_block_points == 0);

// One projected point: its top-left pixel, 24-bit depth, and colour bytes with the opacity byte
// on top.
struct Splat {
    int16_t column, row;
    uint32_t depth;
    uint32_t colour;
};

// Doubles the list's room; false, leaving it as it was, when the memory cannot be had (the
// splats that do not fit are then left out of the picture).
bool grow_splat_list(std::vector<Splat>& storage);

// A growable list of splats whose push is a compare and a store; it keeps its memory from
// frame to frame.
struct SplatList {
    std::vector<Splat> storage;
    size_t size = 0;

    void clear() { size = 0; }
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
    uint32_t chunks;
    bool clear;
    uint32_t clear_colour;
};

// One list per band for every chunk of points; kept from frame to frame.
extern std::vector<ChunkBins> chunk_bins;

// True where the CPU has AVX and FMA: then the viewport's multiply-adds are fused, as llvmpipe
// fuses them there, and the passes use the wider instructions.
bool cpu_has_fma();

// Projects chunk number chunk of the pass's cloud into chunk_bins[chunk].
void project_job(int chunk, void* context);

// Clears band number band when the pass clears, then draws its splats from every chunk in order.
void draw_band_job(int band, void* context);
