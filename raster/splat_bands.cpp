// raster/splat_bands.cpp: the second pass: one band of rows at a time drawn in a tile from its
// splats, on the widest lane layer the CPU has, and written to the frame.
#include <cstddef>
#include <vector>

#include "raster/band_pass.h"
#include "raster/cpu_renderer.h"
#include "raster/lanes_avx2.h"
#include "raster/lanes_scalar.h"
#include "raster/lanes_sse41.h"
#include "raster/lanes_wasm.h"
#include "raster/splat_bins.h"

namespace {

std::vector<std::vector<uint64_t>> band_tiles;

// The tile of the band whose top row is top: the frame's rows, or the clear colour when the pass
// clears; the border holds any pixel, as nothing drawn there is kept.
void fill_tile(const CloudPass& pass, uint64_t* tile, int top, int rows)
{
    const uint64_t far_clear = tile_pixel(pass.clear_colour, depth_far);
    if (pass.clear) {
        for (size_t i = 0; i < tile_pixels; ++i)
            tile[i] = far_clear;
        return;
    }
    const uint32_t* colour = pass.frame->colour.data();
    const uint32_t* depth = pass.frame->depth.data();
    for (int r = 0; r < tile_rows; ++r) {
        uint64_t* row = tile + size_t(r) * tile_stride;
        const int y = top + r - 1;
        if (r == 0 || r > rows) {
            for (int x = 0; x < tile_stride; ++x)
                row[x] = far_clear;
            continue;
        }
        const size_t from = size_t(y) * frame_width;
        row[0] = row[tile_stride - 1] = far_clear;
        for (int x = 0; x < frame_width; ++x)
            row[x + 1] = tile_pixel(colour[from + x], depth[from + x]);
    }
}

void write_tile(const CloudPass& pass, const uint64_t* tile, int top, int rows)
{
    uint32_t* colour = pass.frame->colour.data();
    uint32_t* depth = pass.frame->depth.data();
    for (int r = 1; r <= rows; ++r) {
        const uint64_t* row = tile + size_t(r) * tile_stride + 1;
        const size_t to = size_t(top + r - 1) * frame_width;
        for (int x = 0; x < frame_width; ++x) {
            colour[to + x] = uint32_t(row[x]);
            depth[to + x] = uint32_t(row[x] >> 32);
        }
    }
}

template <class Lanes>
inline void draw_band(CloudPass& pass, uint64_t* tile, int band)
{
    const int top = band * band_rows;
    const int rows = frame_height - top < band_rows ? frame_height - top : band_rows;
    fill_tile(pass, tile, top, rows);
    const uint32_t keep_lowest = 255 - pass.lowest_alpha;
    uint64_t drawn = 0, hidden = 0;
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        const SplatList& list = chunk_bins[chunk].band[band];
        hidden += draw_splats<Lanes>(tile, list.begin(), list.size, keep_lowest);
        drawn += list.size;
    }
    write_tile(pass, tile, top, rows);
    pass.splats_drawn += drawn;
    pass.splats_hidden += hidden;
}

template <class Lanes>
inline void draw_bands(CloudPass& pass, uint64_t* tile)
{
    for (int band = pass.next_band++; band < band_count; band = pass.next_band++)
        draw_band<Lanes>(pass, tile, band);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void draw_bands_avx2(CloudPass& pass, uint64_t* tile)
{
    draw_bands<Avx2Lanes>(pass, tile);
}

__attribute__((target("sse4.1"), flatten)) void draw_bands_sse41(CloudPass& pass, uint64_t* tile)
{
    draw_bands<Sse41Lanes>(pass, tile);
}
#endif

#if defined(__wasm_simd128__)
// A WebAssembly build with SIMD (-msimd128) runs where the 128-bit layer does: chosen here, at
// compile time, where other machines fall back to the scalar layer.
using PortableLanes = WasmSimdLanes;
#else
using PortableLanes = ScalarLanes;
#endif

BandLanes chosen_lanes = widest_band_lanes();

}  // namespace

BandLanes widest_band_lanes()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return BandLanes::avx2;
    if (__builtin_cpu_supports("sse4.1"))
        return BandLanes::sse41;
#endif
    return BandLanes::scalar;
}

bool use_band_lanes(BandLanes lanes)
{
    if (lanes > widest_band_lanes())
        return false;
    chosen_lanes = lanes;
    return true;
}

void prepare_band_tiles(int workers)
{
    if (band_tiles.size() < size_t(workers))
        band_tiles.resize(size_t(workers));
    for (std::vector<uint64_t>& tile : band_tiles)
        tile.resize(tile_pixels);
}

size_t band_tiles_kept_bytes()
{
    size_t bytes = 0;
    for (const std::vector<uint64_t>& tile : band_tiles)
        bytes += tile.capacity() * sizeof(uint64_t);
    return bytes;
}

void draw_bands_job(int worker, void* context)
{
    CloudPass& pass = *static_cast<CloudPass*>(context);
    uint64_t* tile = band_tiles[size_t(worker)].data();
    switch (chosen_lanes) {
#if defined(__x86_64__) || defined(__i386__)
    case BandLanes::avx2: draw_bands_avx2(pass, tile); break;
    case BandLanes::sse41: draw_bands_sse41(pass, tile); break;
#endif
    default: draw_bands<PortableLanes>(pass, tile); break;
    }
}
