// raster/lanes_sse41.h: the band pass's lane layer in 128-bit SSE4.1: a splat's two rows in two
// registers, the colour bytes blended as 16-bit lanes. WebAssembly's layer (lanes_wasm.h) holds a
// splat's pixels the same way, with a depth test of its own.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

#include "raster/band_tile.h"

#define SSE41_LANE inline __attribute__((target("sse4.1")))

struct Sse41Lanes {
    struct Quad {
        __m128i top, bottom;  // left and right pixel of each row
    };

    static SSE41_LANE Quad load(const uint64_t* at)
    {
        return {_mm_loadu_si128((const __m128i*)at),
                _mm_loadu_si128((const __m128i*)(at + tile_stride))};
    }
    static SSE41_LANE void store(uint64_t* at, Quad q)
    {
        _mm_storeu_si128((__m128i*)at, q.top);
        _mm_storeu_si128((__m128i*)(at + tile_stride), q.bottom);
    }
    using Mask = Quad;

    // The depth halves decide (both below 2^31, so a signed compare orders them); their mask is
    // spread over the whole pixel.
    static SSE41_LANE __m128i nearer_row(__m128i row, __m128i depth)
    {
        return _mm_shuffle_epi32(_mm_cmpgt_epi32(row, depth), _MM_SHUFFLE(3, 3, 1, 1));
    }
    static SSE41_LANE Mask nearer(Quad q, uint32_t depth)
    {
        const __m128i d = _mm_set1_epi64x(int64_t(uint64_t(depth) << 32));
        return {nearer_row(q.top, d), nearer_row(q.bottom, d)};
    }
    static SSE41_LANE bool none(Mask mask)
    {
        const __m128i any = _mm_or_si128(mask.top, mask.bottom);
        return _mm_testz_si128(any, any);
    }
    static SSE41_LANE Quad select(Mask mask, Quad yes, Quad no)
    {
        return {_mm_blendv_epi8(no.top, yes.top, mask.top),
                _mm_blendv_epi8(no.bottom, yes.bottom, mask.bottom)};
    }
    // Both rows' colour bytes as one register of 16-bit lanes, blended, and back to pixels.
    static SSE41_LANE Quad blend(Quad q, uint32_t scaled_source, uint32_t keep)
    {
        const __m128i colours = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1,
                                              -1, -1);
        const __m128i bytes = _mm_unpacklo_epi64(_mm_shuffle_epi8(q.top, colours),
                                                 _mm_shuffle_epi8(q.bottom, colours));
        const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(0x80);
        const __m128i factor = _mm_set1_epi16(short(keep));
        const __m128i source = _mm_cvtepu8_epi16(
            _mm_set1_epi32(int(scaled_source & 0xffffffu)));
        __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), factor);
        __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), factor);
        low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), round), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), round), 8);
        // Saturating packs, then the fourth byte of each pixel cleared.
        const __m128i sums = _mm_and_si128(
            _mm_packus_epi16(_mm_add_epi16(low, source), _mm_add_epi16(high, source)),
            _mm_set1_epi32(0xffffff));
        // Pixels 0-1 are the top row, 2-3 the bottom; each colour back to its 64-bit pixel.
        return {_mm_cvtepu32_epi64(sums), _mm_cvtepu32_epi64(_mm_srli_si128(sums, 8))};
    }
    static SSE41_LANE Quad or_bits(Quad q, uint64_t bits)
    {
        const __m128i b = _mm_set1_epi64x(int64_t(bits));
        return {_mm_or_si128(q.top, b), _mm_or_si128(q.bottom, b)};
    }
};

#undef SSE41_LANE
#endif
