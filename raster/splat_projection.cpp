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
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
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

// Points projected at once: one block of bounds.
constexpr uint32_t block_points = cull_block_points;

// Where the points of one block land: the band of the splat's first row and of its second
// (-1 where it has none there, or the point is dropped), and the splat as each band holds it.
// The second splat is the first moved up a band: the binning works it out from the first where
// it can, and the WebAssembly projection uses its room to hand on its steps instead.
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

// Projects points first to count - 1 of the block at record; written branch-free so that it
// vectorizes.
template <bool fused>
RASTER_INLINE void project_points(const PointTransform& t, const unsigned char* record,
                                  uint32_t first, uint32_t count, float opacity,
                                  uint32_t lowest_alpha, ProjectedBlock& out)
{
    for (uint32_t i = first; i < count; ++i) {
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

template <bool fused>
RASTER_INLINE void project_block(const PointTransform& t, const unsigned char* record,
                                 uint32_t count, float opacity, uint32_t lowest_alpha,
                                 ProjectedBlock& out)
{
    project_points<fused>(t, record, 0, count, opacity, lowest_alpha, out);
}

#if defined(__wasm_simd128__)
// 2^23: from there up a float has no fraction bits.
RASTER_INLINE v128_t two_to_23()
{
    return wasm_f32x4_const_splat(8388608.0f);
}

// Floats of 2^23 to 2^24 as the whole numbers they are, less 2^23.
RASTER_INLINE v128_t float_bits_above_2_23(v128_t x)
{
    return wasm_i32x4_sub(x, two_to_23());
}

// Whole numbers nearest to floats of 0 to 2^23, halves to even as wasm_f32x4_nearest rounds:
// adding 2^23 rounds away the fraction, and what is left is the low bits of the sum.
RASTER_INLINE v128_t whole_below_2_23(v128_t x)
{
    return float_bits_above_2_23(wasm_f32x4_add(x, two_to_23()));
}

// project_points four points at a time in WebAssembly's 128-bit SIMD, each lane rounding every
// step as the code above does unfused (the compiler vectorizes that only two points wide, for
// its 64-bit splats); the last count % 4 points by the code above, so that no load reads past
// the block. The steps run in three loops, each with fewer values live at once than all of them
// together, which the browser would keep on the stack: the matrix, the clip test and the
// divisions; the window's coordinates and bytes; the integer steps. Each hands on its results in
// the block's own arrays.
RASTER_INLINE void project_block_wasm(const PointTransform& t, const unsigned char* record,
                                      uint32_t count, float opacity, uint32_t lowest_alpha,
                                      ProjectedBlock& out)
{
    const float* m = t.clip.m;
    v128_t row_of[16];
    for (int k = 0; k < 16; ++k)
        row_of[k] = wasm_f32x4_splat(m[k]);
    const v128_t zero = wasm_f32x4_splat(0.0f), one = wasm_f32x4_splat(1.0f);
    const v128_t half = wasm_f32x4_splat(0.5f);
    const v128_t level = wasm_f32x4_splat(opacity), lowest = wasm_i32x4_splat(int32_t(lowest_alpha));
    const v128_t red_and_blue = wasm_i32x4_splat(0xff00ff), rounding = wasm_i32x4_splat(0x800080);
    const v128_t byte = wasm_i32x4_splat(0xff);
    const v128_t one_and_a_half_2_23 = wasm_f32x4_splat(12582912.0f);
    // The viewport's scale and offset, x and y times 256, as registers: read through t in the
    // loop they would be read again after every store to out, which may alias them.
    const v128_t scale[3] = {wasm_f32x4_splat(256.0f * t.scale[0]), wasm_f32x4_splat(256.0f * t.scale[1]),
                             wasm_f32x4_splat(t.scale[2])};
    const v128_t offset[3] = {wasm_f32x4_splat(256.0f * t.offset[0]),
                              wasm_f32x4_splat(256.0f * t.offset[1]), wasm_f32x4_splat(t.offset[2])};
    const uint32_t groups = count & ~3u;
    for (uint32_t i = 0; i < groups; i += 4) {
        // Four records of x, y, z and the colour word turned into a register of each.
        const unsigned char* at = record + size_t(i) * cloud_point_size;
        const v128_t r0 = wasm_v128_load(at), r1 = wasm_v128_load(at + cloud_point_size);
        const v128_t r2 = wasm_v128_load(at + 2 * cloud_point_size);
        const v128_t r3 = wasm_v128_load(at + 3 * cloud_point_size);
        const v128_t xy01 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5);
        const v128_t xy23 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5);
        const v128_t zc01 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);
        const v128_t zc23 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
        const v128_t x = wasm_i32x4_shuffle(xy01, xy23, 0, 1, 4, 5);
        const v128_t y = wasm_i32x4_shuffle(xy01, xy23, 2, 3, 6, 7);
        const v128_t z = wasm_i32x4_shuffle(zc01, zc23, 0, 1, 4, 5);
        const v128_t rgb = wasm_i32x4_shuffle(zc01, zc23, 2, 3, 6, 7);
        // project_vertex<false>.
        v128_t clip[4];
        for (int row = 0; row < 4; ++row) {
            v128_t sum = wasm_f32x4_mul(row_of[row], x);
            sum = wasm_f32x4_add(wasm_f32x4_mul(y, row_of[4 + row]), sum);
            sum = wasm_f32x4_add(wasm_f32x4_mul(z, row_of[8 + row]), sum);
            clip[row] = wasm_f32x4_add(sum, row_of[12 + row]);
        }
        // project_vertex's test, with c + w >= 0 as -w <= c (a sum of two floats rounds to a
        // number of its own sign, and to 0 only where it is 0); a NaN fails it either way.
        const v128_t w = clip[3], minus_w = wasm_f32x4_sub(zero, w);
        v128_t inside = wasm_f32x4_gt(w, zero);
        for (int axis = 0; axis < 3; ++axis)
            inside = wasm_v128_and(inside, wasm_v128_and(wasm_f32x4_le(clip[axis], w),
                                                         wasm_f32x4_ge(clip[axis], minus_w)));
        // A dropped point's lanes from here on hold whatever the arithmetic gives (even NaN):
        // its bands are -1, so none of it is ever used.
        const v128_t inverse_w = wasm_v128_and(wasm_f32x4_div(one, w), inside);
        // The opacity level as the fragment sees it: level_at_fragment(opacity, inverse_w).
        const v128_t carried = wasm_f32x4_mul(wasm_f32x4_mul(level, inverse_w),
                                              wasm_f32x4_div(one, inverse_w));
        // What the window steps need, kept where the group's bands and splats go.
        wasm_v128_store(out.first_band + i, wasm_f32x4_mul(clip[0], inverse_w));
        wasm_v128_store(out.second_band + i, wasm_f32x4_mul(clip[1], inverse_w));
        wasm_v128_store(out.first + i, wasm_f32x4_mul(clip[2], inverse_w));
        wasm_v128_store(out.first + i + 2, carried);
        wasm_v128_store(out.second + i, wasm_v128_not(inside));
        wasm_v128_store(out.second + i + 2, rgb);
    }
    // Unrolled, this loop has too many values live again.
#pragma clang loop unroll(disable)
    for (uint32_t i = 0; i < groups; i += 4) {
        const v128_t device[3] = {wasm_v128_load(out.first_band + i), wasm_v128_load(out.second_band + i),
                                  wasm_v128_load(out.first + i)};
        const v128_t carried = wasm_v128_load(out.first + i + 2);
        // The window's x and y in 1/256 pixel at once: the viewport's scale and offset times 256,
        // a power of two, round as the unscaled ones times 256 (its offsets, half the picture's
        // size, lie far from the numbers too small for that).
        v128_t scaled[2];
        for (int axis = 0; axis < 2; ++axis)
            scaled[axis] = wasm_f32x4_add(wasm_f32x4_mul(device[axis], scale[axis]), offset[axis]);
        const v128_t window_z = wasm_f32x4_add(wasm_f32x4_mul(device[2], scale[2]), offset[2]);
        // two_pixel_corner: snapped to 1/256 pixel, halves away from zero. For a point in the
        // view that is half added: with |c| <= w, c / w rounds to within 2^-23 of +-1, so that
        // the window's x and y times 256 are at least -1/64, and any number above -1/2 truncates
        // to 0 either way. The truncated sum is a whole number within 2^22 of 0 (the window lies
        // within the picture), which adding 1.5 x 2^23 leaves exact in the low bits.
        v128_t snapped[2];
        for (int axis = 0; axis < 2; ++axis) {
            const v128_t rounded = wasm_f32x4_trunc(wasm_f32x4_add(scaled[axis], half));
            snapped[axis] = wasm_i32x4_sub(wasm_f32x4_add(rounded, one_and_a_half_2_23),
                                           one_and_a_half_2_23);
        }
        // The opacity byte: level_byte of the carried level, clamped to 0..1, a NaN to 0 (pmax
        // keeps its first operand where the compare fails).
        const v128_t clamped = wasm_f32x4_pmin(one, wasm_f32x4_pmax(zero, carried));
        const v128_t alpha = whole_below_2_23(wasm_f32x4_mul(clamped, wasm_f32x4_splat(255.0f)));
        // depth_bits, not a number counting as 0. Below 2^23 the whole number nearest is what
        // whole_below_2_23 gives, from there up the float's own value, as its bits less those of
        // 2^23 plus 2^23; each of the two falls short of the other's range, so the larger is it.
        const v128_t depth_level = wasm_f32x4_pmin(wasm_f32x4_pmax(zero, window_z), one);
        const v128_t depth_scaled = wasm_f32x4_mul(depth_level, wasm_f32x4_splat(16777215.0f));
        const v128_t depth =
            wasm_i32x4_max(whole_below_2_23(depth_scaled),
                           wasm_i32x4_sub(depth_scaled, wasm_i32x4_splat(0x4b000000 - (1 << 23))));
        // What the integer steps need, in the same places.
        wasm_v128_store(out.first_band + i, snapped[0]);
        wasm_v128_store(out.second_band + i, snapped[1]);
        wasm_v128_store(out.first + i, alpha);
        wasm_v128_store(out.first + i + 2, depth);
    }
    for (uint32_t i = 0; i < groups; i += 4) {
        const v128_t snapped[2] = {wasm_v128_load(out.first_band + i), wasm_v128_load(out.second_band + i)};
        const v128_t alpha = wasm_v128_load(out.first + i), depth = wasm_v128_load(out.first + i + 2);
        const v128_t outside = wasm_v128_load(out.second + i), rgb = wasm_v128_load(out.second + i + 2);
        const v128_t column = wasm_i32x4_sub(
            wasm_i32x4_shr(wasm_i32x4_add(snapped[0], wasm_i32x4_splat(128)), 8), wasm_i32x4_splat(1));
        const v128_t row = wasm_i32x4_sub(
            wasm_i32x4_shr(wasm_i32x4_add(snapped[1], wasm_i32x4_splat(127)), 8), wasm_i32x4_splat(1));
        const v128_t above_lowest = wasm_v128_and(wasm_i32x4_sub(alpha, lowest), wasm_i32x4_splat(1));
        // scale_red_and_blue and scale_byte of green.
        const v128_t pair = wasm_i32x4_mul(wasm_v128_and(rgb, red_and_blue), alpha);
        const v128_t red_blue = wasm_v128_and(
            wasm_u32x4_shr(wasm_i32x4_add(wasm_i32x4_add(pair, wasm_v128_and(wasm_u32x4_shr(pair, 8),
                                                                              red_and_blue)),
                                          rounding),
                           8),
            red_and_blue);
        const v128_t green_times = wasm_i32x4_mul(wasm_v128_and(wasm_u32x4_shr(rgb, 8), byte), alpha);
        const v128_t green = wasm_u32x4_shr(
            wasm_i32x4_add(wasm_i32x4_add(green_times, wasm_u32x4_shr(green_times, 8)),
                           wasm_i32x4_splat(0x80)),
            8);
        const v128_t colour = wasm_v128_or(wasm_v128_or(red_blue, wasm_i32x4_shl(green, 8)),
                                           wasm_i32x4_shl(above_lowest, 24));
        // The bands and the splat as place_splat makes it, in two 32-bit halves.
        const v128_t band = wasm_i32x4_shr(row, 4), below = wasm_i32x4_add(row, wasm_i32x4_splat(1));
        const v128_t below_band = wasm_i32x4_shr(below, 4);
        static_assert(band_rows == 16);
        // -1 where the point has no splat in the band: all ones or'ed in.
        const v128_t no_first = wasm_v128_or(outside, wasm_i32x4_shr(row, 31));
        const v128_t no_second =
            wasm_v128_or(wasm_v128_or(outside, wasm_i32x4_gt(below, wasm_i32x4_splat(frame_height - 1))),
                         wasm_i32x4_eq(below_band, band));
        wasm_v128_store(out.first_band + i, wasm_v128_or(band, no_first));
        wasm_v128_store(out.second_band + i, wasm_v128_or(below_band, no_second));
        const v128_t place = wasm_i32x4_add(
            wasm_i32x4_mul(wasm_i32x4_add(wasm_i32x4_sub(row, wasm_i32x4_shl(band, 4)), wasm_i32x4_splat(1)),
                           wasm_i32x4_splat(tile_stride)),
            wasm_i32x4_add(column, wasm_i32x4_splat(1)));
        const v128_t low = wasm_v128_or(colour, wasm_i32x4_shl(place, splat_place_shift));
        const v128_t high = wasm_v128_or(wasm_u32x4_shr(place, 32 - splat_place_shift),
                                         wasm_i32x4_shl(depth, 8));
        wasm_v128_store(out.first + i, wasm_i32x4_shuffle(low, high, 0, 4, 1, 5));
        wasm_v128_store(out.first + i + 2, wasm_i32x4_shuffle(low, high, 2, 6, 3, 7));
    }
    project_points<false>(t, record, groups, count, opacity, lowest_alpha, out);
    // The lanes past the last point up to a whole group have no band, so that the sweep below
    // reads whole groups with no mask of the points that are there.
    for (uint32_t i = count; i % 4 != 0; ++i) {
        out.first_band[i] = out.second_band[i] = -1;
        out.first[i] = 0;
    }
}
#endif

// The visible points of a projected block into the bands their rows fall in, splat by splat.
RASTER_INLINE void push_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (block.first_band[i] >= 0)
            bins.band[block.first_band[i]].push(Splat{block.first[i]});
        if (block.second_band[i] >= 0)
            bins.band[block.second_band[i]].push(splat_in_band_below(Splat{block.first[i]}));
    }
}

// The same for a block whose splats fall in bands low to high, room for count splats made in
// each first (a point has at most one splat in a band), so that a splat is a store at its band's
// end; splat by splat where that room cannot be had.
RASTER_INLINE void scatter_block(ChunkBins& bins, const ProjectedBlock& block, uint32_t count,
                                 int low, int high)
{
    Splat* end[band_count];
    for (int band = low; band <= high; ++band) {
        end[band] = bins.band[band].room(count);
        if (!end[band]) {
            push_block(bins, block, count);
            return;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (block.first_band[i] >= 0)
            *end[block.first_band[i]]++ = Splat{block.first[i]};
        if (block.second_band[i] >= 0)
            *end[block.second_band[i]]++ = splat_in_band_below(Splat{block.first[i]});
    }
    for (int band = low; band <= high; ++band) {
        SplatList& list = bins.band[band];
        list.added(size_t(end[band] - (list.storage.data() + list.size)));
    }
}

#if !defined(__wasm_simd128__)
// Binning point by point only: without a compressing store, sweeping band by band (below)
// measured slower than scattering.
struct ScatterOnly {
    static constexpr int bands_swept = 0;
};
#endif

// The block's splats, one band at a time, each band's appended in order by Append::append.
template <class Append>
inline void sweep_band_by_band(ChunkBins& bins, const ProjectedBlock& block, uint32_t count,
                               int low, int high)
{
    for (int band = low; band <= high; ++band) {
        SplatList& list = bins.band[band];
        Splat* out = list.room(count + 8);
        if (out)
            list.added(Append::append(out, block, count, band));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// A block whose points fall in fewer than bands_swept neighbouring bands, as a dense cloud's
// do, is swept band by band: append puts, in order, the splats of its count points that fall in
// band at out, which has room for count + 8, and returns how many (a point has at most one
// splat in a band); eight points at a time, compressed into one store.
struct Avx512Append {
    static constexpr int bands_swept = 3;
    static void sweep(ChunkBins& bins, const ProjectedBlock& block, uint32_t count, int low,
                      int high)
    {
        sweep_band_by_band<Avx512Append>(bins, block, count, low, high);
    }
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
    static void sweep(ChunkBins& bins, const ProjectedBlock& block, uint32_t count, int low,
                      int high)
    {
        sweep_band_by_band<Avx2Append>(bins, block, count, low, high);
    }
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

#if defined(__wasm_simd128__)
// The same sweep in WebAssembly's 128-bit SIMD, which has no compressing store and no lane
// permute by a register of 32-bit indices: all the block's bands in one pass over its groups of
// four points, each group read once (the lanes past the block's last point have no band). A
// point's splat of the band below its first is its first moved up a band, worked out where it
// is wanted.
struct WasmSimdAppend {
    static constexpr int bands_swept = 3;

    // Puts the kept ones of a pair of splats (bit 0 of kept the first, bit 1 the second) at out,
    // in order, and returns where the next go: the pair as it is, then its second over the
    // place after the first where the first is kept, else over the first.
    static inline Splat* keep_pair(Splat* out, v128_t pair, uint32_t kept)
    {
        wasm_v128_store(out, pair);
        wasm_v128_store(out + (kept & 1), wasm_i64x2_shuffle(pair, pair, 1, 1));
        return out + (kept & 1) + (kept >> 1);
    }

    // The splats of bands low to low + bands - 1 put in order at end[0] to end[bands - 1], each
    // with room for count + 8, which are left where each band's splats end.
    template <int bands>
    static inline void sweep_bands(Splat** end, const ProjectedBlock& block, uint32_t count, int low)
    {
        const v128_t up = wasm_i64x2_splat(int64_t(splat_band_step));
        v128_t wanted[bands];
        Splat* at[bands];
        for (int k = 0; k < bands; ++k) {
            wanted[k] = wasm_i32x4_splat(low + k);
            at[k] = end[k];
        }
        for (uint32_t i = 0; i < count; i += 4) {
            const v128_t first_band = wasm_v128_load(block.first_band + i);
            const v128_t second_band = wasm_v128_load(block.second_band + i);
            const v128_t first01 = wasm_v128_load(block.first + i);
            const v128_t first23 = wasm_v128_load(block.first + i + 2);
            for (int k = 0; k < bands; ++k) {
                const v128_t second = wasm_i32x4_eq(second_band, wanted[k]);
                const uint32_t in =
                    wasm_i32x4_bitmask(wasm_v128_or(second, wasm_i32x4_eq(first_band, wanted[k])));
                // Points i, i + 1 and then i + 2, i + 3: each one's splat of the band.
                const v128_t pair01 =
                    wasm_i64x2_sub(first01, wasm_v128_and(up, wasm_i64x2_extend_low_i32x4(second)));
                const v128_t pair23 =
                    wasm_i64x2_sub(first23, wasm_v128_and(up, wasm_i64x2_extend_high_i32x4(second)));
                at[k] = keep_pair(keep_pair(at[k], pair01, in & 3), pair23, in >> 2);
            }
        }
        for (int k = 0; k < bands; ++k)
            end[k] = at[k];
    }

    static inline void sweep(ChunkBins& bins, const ProjectedBlock& block, uint32_t count, int low,
                             int high)
    {
        Splat* end[bands_swept];
        const int bands = high - low + 1;
        for (int k = 0; k < bands; ++k) {
            end[k] = bins.band[low + k].room(count + 8);
            if (!end[k]) {
                push_block(bins, block, count);
                return;
            }
        }
        Splat* begin[bands_swept];
        for (int k = 0; k < bands; ++k)
            begin[k] = end[k];
        sweep_bands_of<1>(bands, end, block, count, low);
        for (int k = 0; k < bands; ++k)
            bins.band[low + k].added(size_t(end[k] - begin[k]));
    }

    // sweep_bands for bands (from 1 to bands_swept) known only at run time.
    template <int from>
    static inline void sweep_bands_of(int bands, Splat** end, const ProjectedBlock& block,
                                      uint32_t count, int low)
    {
        if constexpr (from < bands_swept) {
            if (bands > from) {
                sweep_bands_of<from + 1>(bands, end, block, count, low);
                return;
            }
        }
        sweep_bands<from>(end, block, count, low);
    }
};
using PortableAppend = WasmSimdAppend;
#else
using PortableAppend = ScatterOnly;
#endif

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
            Append::sweep(bins, block, count, int(low), high);
            return;
        }
    }
    scatter_block(bins, block, count, int(low), high);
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
    const CullView view = cull_view(*pass.transform);
    for (uint32_t start = first; start < last; start += block_points) {
        // A block whose every point lies outside the view volume adds no splat.
        if (pass.bounds && block_is_outside(view, pass.bounds->blocks[start / cull_block_points]))
            continue;
        const uint32_t count = std::min(block_points, last - start);
        const unsigned char* record = pass.cloud->points + size_t(start) * cloud_point_size;
#if defined(__wasm_simd128__)
        project_block_wasm(*pass.transform, record, count, pass.opacity, pass.lowest_alpha, block);
#else
        project_block<fused>(*pass.transform, record, count, pass.opacity, pass.lowest_alpha, block);
#endif
        bin_block<Append>(bins, block, count);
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
    default: project_chunk<false, PortableAppend>(pass, uint32_t(chunk)); break;
    }
}
