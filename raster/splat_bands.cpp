// raster/splat_bands.cpp: the second pass: one band of rows cleared and drawn from its splats,
// depth-tested and blended as llvmpipe blends 8-bit colour.
#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "raster/splat_bins.h"

namespace {

// Blending works on the three colour bytes at once, each in a 16-bit lane of a 64-bit word.
constexpr uint64_t lane_low_bytes = 0x000000ff00ff00ffull;

RASTER_INLINE uint64_t spread_lanes(uint32_t colour)
{
    return (colour & 0xffull) | (colour & 0xff00ull) << 8 | (colour & 0xff0000ull) << 16;
}

RASTER_INLINE uint32_t pack_lanes(uint64_t lanes)
{
    return uint32_t(lanes & 0xff) | uint32_t(lanes >> 8 & 0xff00) | uint32_t(lanes >> 16 & 0xff0000);
}

// scale_byte on every lane: lane x factor / 255, rounded to nearest.
RASTER_INLINE uint64_t scale_lanes(uint64_t lanes, uint32_t factor)
{
    uint64_t t = lanes * factor;
    t += (t >> 8 & lane_low_bytes) + 0x0000008000800080ull;
    return t >> 8 & lane_low_bytes;
}

// source x alpha (already scaled) plus destination x (255 - alpha), each lane saturated at 255.
RASTER_INLINE uint32_t blend_lanes(uint64_t scaled_source, uint32_t destination, uint32_t keep)
{
    uint64_t sum = scaled_source + scale_lanes(spread_lanes(destination), keep);
    uint64_t over = sum & 0x0000010001000100ull;
    return 0xff000000u | pack_lanes(sum | (over - (over >> 8)));
}

// One pixel of a splat: depth-tested, blended, written without a branch on the test's outcome.
RASTER_INLINE void splat_pixel(uint32_t& colour, uint32_t& depth, uint32_t splat_depth,
                               uint64_t scaled_source, uint32_t keep)
{
    const uint32_t old_depth = depth, old_colour = colour;
    const bool nearer = splat_depth < old_depth;
    const uint32_t blended = blend_lanes(scaled_source, old_colour, keep);
    depth = nearer ? splat_depth : old_depth;
    colour = nearer ? blended : old_colour;
}

#if defined(__x86_64__) || defined(__i386__)
// The four pixels of a splat that lies wholly inside its band, as 16-bit lanes: the depth test
// and the blend of all four at once.
__attribute__((target("avx,fma"))) RASTER_INLINE void splat_four_pixels(
    uint32_t* colour, uint32_t* depth, size_t at, uint32_t splat_depth, __m128i source_scaled,
    __m128i keep)
{
    const __m128i round = _mm_set1_epi16(0x80);
    __m128i old_depth = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(depth + at)),
                                           _mm_loadl_epi64((const __m128i*)(depth + at + frame_width)));
    __m128i old_colour =
        _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(colour + at)),
                           _mm_loadl_epi64((const __m128i*)(colour + at + frame_width)));
    // Depths are 24-bit, so a signed compare orders them.
    __m128i nearer = _mm_cmpgt_epi32(old_depth, _mm_set1_epi32(int(splat_depth)));
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_unpacklo_epi8(old_colour, zero), high = _mm_unpackhi_epi8(old_colour, zero);
    __m128i t_low = _mm_mullo_epi16(low, keep), t_high = _mm_mullo_epi16(high, keep);
    t_low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t_low, _mm_srli_epi16(t_low, 8)), round), 8);
    t_high =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t_high, _mm_srli_epi16(t_high, 8)), round), 8);
    __m128i blended = _mm_packus_epi16(_mm_add_epi16(t_low, source_scaled),
                                       _mm_add_epi16(t_high, source_scaled));
    blended = _mm_or_si128(blended, _mm_set1_epi32(int(0xff000000u)));
    __m128i new_depth = _mm_blendv_epi8(old_depth, _mm_set1_epi32(int(splat_depth)), nearer);
    __m128i new_colour = _mm_blendv_epi8(old_colour, blended, nearer);
    _mm_storel_epi64((__m128i*)(depth + at), new_depth);
    _mm_storel_epi64((__m128i*)(depth + at + frame_width), _mm_unpackhi_epi64(new_depth, new_depth));
    _mm_storel_epi64((__m128i*)(colour + at), new_colour);
    _mm_storel_epi64((__m128i*)(colour + at + frame_width),
                     _mm_unpackhi_epi64(new_colour, new_colour));
}
#endif

RASTER_INLINE void clear_band(const CloudPass& pass, int top, int bottom)
{
    CpuFrame& frame = *pass.frame;
    const size_t begin = size_t(top) * frame_width, end = size_t(bottom) * frame_width;
    std::fill(frame.colour.begin() + begin, frame.colour.begin() + end, pass.clear_colour);
    std::fill(frame.depth.begin() + begin, frame.depth.begin() + end, depth_far);
}

// The pixels of a splat at column x, row y that fall inside rows top to bottom and inside the
// picture, one by one.
RASTER_INLINE void splat_cut(uint32_t* colour, uint32_t* depth, int x, int y, uint32_t splat_depth,
                             int top, int bottom, uint64_t source, uint32_t keep)
{
    const int row_end = std::min(y + 2, bottom);
    const int column_end = std::min(x + 2, frame_width);
    for (int row = std::max(y, top); row < row_end; ++row) {
        for (int column = std::max(x, 0); column < column_end; ++column) {
            const size_t at = size_t(row) * frame_width + size_t(column);
            splat_pixel(colour[at], depth[at], splat_depth, source, keep);
        }
    }
}

RASTER_INLINE bool splat_is_whole(int x, int y, int top, int bottom)
{
    return x >= 0 && x + 2 <= frame_width && y >= top && y + 2 <= bottom;
}

void draw_band_scalar(const CloudPass& pass, int band)
{
    const int top = band * band_rows, bottom = std::min(top + band_rows, frame_height);
    if (pass.clear)
        clear_band(pass, top, bottom);
    uint32_t* colour = pass.frame->colour.data();
    uint32_t* depth = pass.frame->depth.data();
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        for (const Splat splat : chunk_bins[chunk].band[band]) {
            const uint32_t alpha = pass.lowest_alpha + splat_opacity_bit(splat), keep = 255 - alpha;
            const uint64_t source = scale_lanes(spread_lanes(splat_colour(splat)), alpha);
            int x, y;
            splat_corner(splat, top, x, y);
            splat_cut(colour, depth, x, y, splat_depth(splat), top, bottom, source, keep);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx,fma"))) void draw_band_avx(const CloudPass& pass, int band)
{
    const int top = band * band_rows, bottom = std::min(top + band_rows, frame_height);
    if (pass.clear)
        clear_band(pass, top, bottom);
    uint32_t* colour = pass.frame->colour.data();
    uint32_t* depth = pass.frame->depth.data();
    // The pass's two opacity bytes and what each keeps of the destination, in every lane.
    const __m128i alphas[2] = {_mm_set1_epi16(short(pass.lowest_alpha)),
                               _mm_set1_epi16(short(pass.lowest_alpha + 1))};
    const __m128i keeps[2] = {_mm_set1_epi16(short(255 - pass.lowest_alpha)),
                              _mm_set1_epi16(short(254 - pass.lowest_alpha))};
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        for (const Splat splat : chunk_bins[chunk].band[band]) {
            const uint32_t bit = splat_opacity_bit(splat);
            int x, y;
            splat_corner(splat, top, x, y);
            if (!splat_is_whole(x, y, top, bottom)) {
                const uint32_t alpha = pass.lowest_alpha + bit, keep = 255 - alpha;
                const uint64_t source = scale_lanes(spread_lanes(splat_colour(splat)), alpha);
                splat_cut(colour, depth, x, y, splat_depth(splat), top, bottom, source, keep);
                continue;
            }
            // The source scaled by alpha in the 16-bit lanes of two pixels, alpha lanes 0, as
            // scale_lanes rounds it.
            const __m128i zero = _mm_setzero_si128();
            __m128i source = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(splat_colour(splat))), zero);
            source = _mm_mullo_epi16(_mm_unpacklo_epi64(source, source), alphas[bit]);
            source = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(source, _mm_srli_epi16(source, 8)), _mm_set1_epi16(0x80)), 8);
            splat_four_pixels(colour, depth, size_t(y) * frame_width + size_t(x), splat_depth(splat),
                              source, keeps[bit]);
        }
    }
}
#endif

}  // namespace

void draw_band_job(int band, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
#if defined(__x86_64__) || defined(__i386__)
    if (cpu_has_fma()) {
        draw_band_avx(pass, band);
        return;
    }
#endif
    draw_band_scalar(pass, band);
}
