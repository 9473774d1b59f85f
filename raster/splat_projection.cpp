// raster/splat_projection.cpp: the first pass: a chunk of points projected (vectorized) and
// sorted into the bands of rows its splats touch.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "raster/splat_bins.h"

std::vector<ChunkBins> chunk_bins;

bool cpu_has_fma()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

namespace {

constexpr uint32_t block_points = 256;

// Where the points of one block land: the visible ones get their corner, depth and 1 / w.
struct ProjectedBlock {
    int32_t visible[block_points];
    int32_t column[block_points], row[block_points];
    uint32_t depth[block_points];
    float inverse_w[block_points];
};

// Projects count points starting at record; written branch-free so that it vectorizes.
template <bool fused>
RASTER_INLINE void project_block(const PointTransform& t, const unsigned char* record,
                                 uint32_t count, ProjectedBlock& out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* bytes = record + size_t(i) * cloud_point_size;
        float x, y, z;
        std::memcpy(&x, bytes, 4);
        std::memcpy(&y, bytes + 4, 4);
        std::memcpy(&z, bytes + 8, 4);
        WindowVertex v;
        out.visible[i] = project_vertex<fused>(t, x, y, z, v) ? 1 : 0;
        two_pixel_corner(v, out.column[i], out.row[i]);
        out.depth[i] = depth_bits(v.z);
        out.inverse_w[i] = v.inverse_w;
    }
}

template <bool fused>
RASTER_INLINE void project_chunk(const CloudPass& pass, uint32_t chunk)
{
    ChunkBins& bins = chunk_bins[chunk];
    for (SplatList& band : bins.band)
        band.clear();
    const uint32_t first = chunk * points_per_chunk;
    const uint32_t last = std::min(pass.cloud->count, first + points_per_chunk);
    const PointTransform& t = *pass.transform;
    // The opacity byte is the same for every point unless the level lies near half-way between
    // two bytes, where carrying it over w can tip it.
    const float scaled = std::min(pass.opacity, 1.0f) * 255.0f;
    const float fraction = scaled - float(int(scaled));
    const bool opacity_varies = fraction > 0.499f && fraction < 0.501f;
    const uint32_t steady_alpha = level_byte(pass.opacity);
    ProjectedBlock block;
    for (uint32_t start = first; start < last; start += block_points) {
        const uint32_t count = std::min(block_points, last - start);
        const unsigned char* records = pass.cloud->points + size_t(start) * cloud_point_size;
        project_block<fused>(t, records, count, block);
        for (uint32_t i = 0; i < count; ++i) {
            if (!block.visible[i])
                continue;
            const unsigned char* colour = records + size_t(i) * cloud_point_size + 12;
            const uint32_t alpha =
                opacity_varies ? level_byte(level_at_fragment(pass.opacity, block.inverse_w[i]))
                               : steady_alpha;
            const int row = block.row[i];
            Splat splat{int16_t(block.column[i]), int16_t(row), block.depth[i],
                        uint32_t(colour[0]) | uint32_t(colour[1]) << 8 |
                            uint32_t(colour[2]) << 16 | alpha << 24};
            // A point covers rows row and row + 1; it goes to each band they fall in.
            if (row >= 0)
                bins.band[row / band_rows].push(splat);
            const int below = row + 1;
            if (below < frame_height && (row < 0 || below / band_rows != row / band_rows))
                bins.band[below / band_rows].push(splat);
        }
    }
}

__attribute__((target("avx,fma"))) void project_chunk_fma(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true>(pass, chunk);
}

}  // namespace

void project_job(int chunk, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
    if (cpu_has_fma())
        project_chunk_fma(pass, uint32_t(chunk));
    else
        project_chunk<false>(pass, uint32_t(chunk));
}
