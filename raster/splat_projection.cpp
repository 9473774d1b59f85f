// raster/splat_projection.cpp: the first pass: a chunk of points projected (vectorized) and
// sorted into the bands of rows its splats touch.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "raster/splat_bins.h"

std::vector<ChunkBins> chunk_bins;

bool grow_splat_list(std::vector<Splat>& storage)
{
    try {
        storage.resize(storage.empty() ? 1024 : storage.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool cpu_has_fma()
{
#if defined(__x86_64__) || defined(__i386__)
    // KORVAN_NO_FMA=1 asks for the picture of a CPU without FMA, as WebAssembly draws it.
    static const bool has = !std::getenv("KORVAN_NO_FMA") && __builtin_cpu_supports("avx") &&
                            __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

namespace {

constexpr uint32_t block_points = 256;

// Where the points of one block land: the band of the splat's first row and of its second
// (-1 where it has none there, or the point is dropped), and the splat as each band holds it.
struct ProjectedBlock {
    int32_t first_band[block_points], second_band[block_points];
    uint64_t first[block_points], second[block_points];
};

// Projects count points starting at record; written branch-free so that it vectorizes.
template <bool fused>
RASTER_INLINE void project_block(const PointTransform& t, const unsigned char* record,
                                 uint32_t count, float opacity, uint32_t lowest_alpha,
                                 ProjectedBlock& out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* bytes = record + size_t(i) * cloud_point_size;
        float x, y, z;
        uint32_t rgb;
        std::memcpy(&x, bytes, 4);
        std::memcpy(&y, bytes + 4, 4);
        std::memcpy(&z, bytes + 8, 4);
        std::memcpy(&rgb, bytes + 12, 4);  // red, green, blue and the uninterpreted byte
        WindowVertex v;
        const bool visible = project_vertex<fused>(t, x, y, z, v);
        int column, row;
        two_pixel_corner(v, column, row);
        // The opacity byte of each point: carried over w, a level half-way between two bytes
        // can tip either way. A dropped point's works out as 0, which may be below the lowest:
        // it is never used.
        const uint32_t alpha = level_byte(level_at_fragment(opacity, v.inverse_w));
        const uint32_t above_lowest = (alpha - lowest_alpha) & 1u;
        const uint64_t colour_and_depth =
            splat_colour_and_depth((rgb & 0xffffffu) | above_lowest << 24, depth_bits(v.z));
        // A point covers rows row and row + 1 (row may be -1); it goes to each band they fall
        // in. Rows are at least -1, so the shift rounds towards minus infinity as the bands do.
        const int band = row >> 4, below = row + 1, below_band = below >> 4;
        static_assert(band_rows == 16);
        out.first_band[i] = visible && row >= 0 ? band : -1;
        out.second_band[i] = visible && below < frame_height && below_band != band ? below_band : -1;
        out.first[i] = place_splat(colour_and_depth, column, row, band * band_rows).bits;
        out.second[i] = place_splat(colour_and_depth, column, row, below_band * band_rows).bits;
    }
}

// The visible points of a projected block into the bands their rows fall in.
RASTER_INLINE void bin_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (block.first_band[i] >= 0)
            bins.band[block.first_band[i]].push(Splat{block.first[i]});
        if (block.second_band[i] >= 0)
            bins.band[block.second_band[i]].push(Splat{block.second[i]});
    }
}

template <bool fused>
RASTER_INLINE void project_chunk(const CloudPass& pass, uint32_t chunk)
{
    ChunkBins& bins = chunk_bins[chunk];
    for (SplatList& band : bins.band)
        band.clear();
    const uint32_t first = chunk * points_per_chunk;
    const uint32_t last = uint32_t(std::min<uint64_t>(pass.cloud->count,
                                                       uint64_t(first) + points_per_chunk));
    ProjectedBlock block;
    for (uint32_t cull_start = first; cull_start < last; cull_start += cull_block_points) {
        const uint32_t cull_last = std::min(last, cull_start + cull_block_points);
        // A block whose every point lies outside the view volume adds no splat.
        if (pass.bounds &&
            block_is_outside(*pass.transform, pass.bounds->blocks[cull_start / cull_block_points]))
            continue;
        for (uint32_t start = cull_start; start < cull_last; start += block_points) {
            const uint32_t count = std::min(block_points, cull_last - start);
            project_block<fused>(*pass.transform,
                                 pass.cloud->points + size_t(start) * cloud_point_size, count,
                                 pass.opacity, pass.lowest_alpha, block);
            bin_block(bins, block, count);
        }
    }
}

__attribute__((target("avx,fma"))) void project_chunk_fma(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true>(pass, chunk);
}

// The same loops eight and sixteen lanes wide; every lane rounds as the narrower code does.
__attribute__((target("avx2,fma"))) void project_chunk_avx2(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true>(pass, chunk);
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prefer-vector-width=512")))
void project_chunk_avx512(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true>(pass, chunk);
}

enum class ProjectionWidth { scalar, avx, avx2, avx512 };

ProjectionWidth projection_width()
{
#if defined(__x86_64__) || defined(__i386__)
    static const ProjectionWidth width = [] {
        if (!cpu_has_fma())
            return ProjectionWidth::scalar;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
            return ProjectionWidth::avx512;
        if (__builtin_cpu_supports("avx2"))
            return ProjectionWidth::avx2;
        return ProjectionWidth::avx;
    }();
    return width;
#else
    return ProjectionWidth::scalar;
#endif
}

}  // namespace

void project_job(int chunk, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
    switch (projection_width()) {
    case ProjectionWidth::avx512: project_chunk_avx512(pass, uint32_t(chunk)); break;
    case ProjectionWidth::avx2: project_chunk_avx2(pass, uint32_t(chunk)); break;
    case ProjectionWidth::avx: project_chunk_fma(pass, uint32_t(chunk)); break;
    case ProjectionWidth::scalar: project_chunk<false>(pass, uint32_t(chunk)); break;
    }
}
