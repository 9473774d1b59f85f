// raster/splat_projection.cpp: the first pass: a chunk of points projected (vectorized) and
// sorted into the bands of rows its splats touch.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "raster/cpu_renderer.h"
#include "raster/splat_bins.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

bool fma_turned_off()
{
    const char* value = std::getenv("KORVAN_NO_FMA");
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool cpu_has_fma()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = !fma_turned_off() && __builtin_cpu_supports("avx") &&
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

// scale_byte of the red and the blue byte by alpha at once, each product in 16 bits of its own;
// the green byte's bits are 0.
RASTER_INLINE uint32_t scale_red_and_blue(uint32_t rgb, uint32_t alpha)
{
    const uint32_t t = (rgb & 0xff00ffu) * alpha;
    return (t + (t >> 8 & 0xff00ffu) + 0x800080u) >> 8 & 0xff00ffu;
}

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
        // The source's share of the blend, the same for every pixel the splat covers.
        const uint32_t scaled = scale_red_and_blue(rgb, alpha) | scale_byte(rgb >> 8 & 0xff, alpha) << 8;
        const uint64_t colour_and_depth =
            splat_colour_and_depth(scaled | above_lowest << 24, depth_bits(v.z));
        // A point covers rows row and row + 1 (row may be -1); it goes to each band they fall
        // in. Rows are at least -1, so the shift rounds towards minus infinity as the bands do.
        const int band = row >> 4, below = row + 1, below_band = below >> 4;
        static_assert(band_rows == 16);
        out.first_band[i] = visible && row >= 0 ? band : -1;
        out.second_band[i] = visible && below < frame_height && below_band != band ? below_band : -1;
        const Splat splat = place_splat(colour_and_depth, column, row, band * band_rows);
        out.first[i] = splat.bits;
        out.second[i] = splat_in_band_below(splat).bits;
    }
}

// The visible points of a projected block into the bands their rows fall in.
RASTER_INLINE void scatter_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (block.first_band[i] >= 0)
            bins.band[block.first_band[i]].push(Splat{block.first[i]});
        if (block.second_band[i] >= 0)
            bins.band[block.second_band[i]].push(Splat{block.second[i]});
    }
}

// Binning point by point only: without a compressing store, sweeping band by band (below)
// measured slower than scattering.
struct ScatterOnly {
    static constexpr int bands_swept = 0;
};

#if defined(__x86_64__) || defined(__i386__)
// A block whose points fall in fewer than bands_swept neighbouring bands, as a dense cloud's
// do, is swept band by band: append puts, in order, the splats of its count points that fall in
// band at out, which has room for count + 8, and returns how many (a point has at most one
// splat in a band); eight points at a time, compressed into one store.
struct Avx512Append {
    static constexpr int bands_swept = 3;
    static inline __attribute__((target("avx512f,avx512vl"))) size_t append(
        Splat* out, const ProjectedBlock& block, uint32_t count, int band)
    {
        const __m256i wanted = _mm256_set1_epi32(band);
        size_t kept = 0;
        for (uint32_t i = 0; i < count; i += 8) {
            const __mmask8 valid = __mmask8(count - i >= 8 ? 0xffu : (1u << (count - i)) - 1);
            const __mmask8 first = _mm256_mask_cmpeq_epi32_mask(
                valid, _mm256_maskz_loadu_epi32(valid, block.first_band + i), wanted);
            const __mmask8 second = _mm256_mask_cmpeq_epi32_mask(
                valid, _mm256_maskz_loadu_epi32(valid, block.second_band + i), wanted);
            const __m512i splats =
                _mm512_mask_blend_epi64(first, _mm512_maskz_loadu_epi64(valid, block.second + i),
                                        _mm512_maskz_loadu_epi64(valid, block.first + i));
            const __mmask8 in_band = first | second;
            _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi64(in_band, splats));
            kept += size_t(__builtin_popcount(in_band));
        }
        return kept;
    }
};

// The lane moves that gather the kept ones of four 64-bit splats at the front, for every mask of
// which are kept: for each output splat, the two 32-bit halves of its source.
struct CompressMoves {
    int32_t lanes[16][8];
};

constexpr CompressMoves compress_moves()
{
    CompressMoves moves{};
    for (int mask = 0; mask < 16; ++mask) {
        int out = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if (mask >> lane & 1) {
                moves.lanes[mask][2 * out] = 2 * lane;
                moves.lanes[mask][2 * out + 1] = 2 * lane + 1;
                ++out;
            }
        }
    }
    return moves;
}

// The same sweep four points at a time, the kept splats moved to the front by a table.
struct Avx2Append {
    static constexpr int bands_swept = 3;
    static inline __attribute__((target("avx2"))) size_t append(Splat* out,
                                                               const ProjectedBlock& block,
                                                               uint32_t count, int band)
    {
        static constexpr CompressMoves moves = compress_moves();
        const __m128i wanted = _mm_set1_epi32(band);
        size_t kept = 0;
        for (uint32_t i = 0; i < count; i += 4) {
            const int valid = count - i >= 4 ? 0xf : (1 << (count - i)) - 1;
            const __m128i first = _mm_cmpeq_epi32(
                _mm_loadu_si128((const __m128i*)(block.first_band + i)), wanted);
            const __m128i second = _mm_cmpeq_epi32(
                _mm_loadu_si128((const __m128i*)(block.second_band + i)), wanted);
            const __m256i splats = _mm256_blendv_epi8(
                _mm256_loadu_si256((const __m256i*)(block.second + i)),
                _mm256_loadu_si256((const __m256i*)(block.first + i)), _mm256_cvtepi32_epi64(first));
            const int in_band = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(first, second))) & valid;
            const __m256i move = _mm256_loadu_si256((const __m256i*)moves.lanes[in_band]);
            _mm256_storeu_si256((__m256i*)(out + kept), _mm256_permutevar8x32_epi32(splats, move));
            kept += size_t(__builtin_popcount(unsigned(in_band)));
        }
        return kept;
    }
};
#endif

// The block's splats, one band at a time, each band's appended in order.
template <class Append>
inline void sweep_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count, int low,
                        int high)
{
    for (int band = low; band <= high; ++band) {
        SplatList& list = bins.band[band];
        Splat* out = list.room(count + 8);
        if (out)
            list.added(Append::append(out, block, count, band));
    }
}

template <class Append>
inline void bin_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count)
{
    // The lowest and highest band the block's splats fall in; a dropped point's -1 is the
    // highest unsigned number, so it lowers neither.
    uint32_t low = ~0u;
    int32_t high = -1;
    for (uint32_t i = 0; i < count; ++i) {
        low = std::min(low, std::min(uint32_t(block.first_band[i]), uint32_t(block.second_band[i])));
        high = std::max(high, std::max(block.first_band[i], block.second_band[i]));
    }
    if (high < 0)
        return;
    if constexpr (Append::bands_swept > 0) {
        if (high - int32_t(low) < Append::bands_swept) {
            sweep_block<Append>(bins, block, count, int(low), high);
            return;
        }
    }
    scatter_block(bins, block, count);
}

template <bool fused, class Append>
inline void project_chunk(const CloudPass& pass, uint32_t chunk)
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
            bin_block<Append>(bins, block, count);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx,fma"))) void project_chunk_fma(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true, ScatterOnly>(pass, chunk);
}

// The same loops eight and sixteen lanes wide; every lane rounds as the narrower code does.
__attribute__((target("avx2,fma"), flatten)) void project_chunk_avx2(const CloudPass& pass,
                                                                     uint32_t chunk)
{
    project_chunk<true, Avx2Append>(pass, chunk);
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,prefer-vector-width=512"),
               flatten))
void project_chunk_avx512(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true, Avx512Append>(pass, chunk);
}
#endif

ProjectionLanes chosen_projection = widest_projection_lanes();

}  // namespace

ProjectionLanes widest_projection_lanes()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (!cpu_has_fma())
        return ProjectionLanes::unfused;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
        return ProjectionLanes::avx512;
    if (__builtin_cpu_supports("avx2"))
        return ProjectionLanes::avx2;
    return ProjectionLanes::avx;
#else
    return ProjectionLanes::unfused;
#endif
}

bool use_projection_lanes(ProjectionLanes lanes)
{
    // Where the CPU has FMA the unfused code rounds otherwise than llvmpipe does there.
    if (lanes > widest_projection_lanes() || (lanes == ProjectionLanes::unfused && cpu_has_fma()))
        return false;
    chosen_projection = lanes;
    return true;
}

void project_job(int chunk, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
    switch (chosen_projection) {
#if defined(__x86_64__) || defined(__i386__)
    case ProjectionLanes::avx512: project_chunk_avx512(pass, uint32_t(chunk)); break;
    case ProjectionLanes::avx2: project_chunk_avx2(pass, uint32_t(chunk)); break;
    case ProjectionLanes::avx: project_chunk_fma(pass, uint32_t(chunk)); break;
#endif
    default: project_chunk<false, ScatterOnly>(pass, uint32_t(chunk)); break;
    }
}
