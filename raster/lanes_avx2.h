// raster/lanes_avx2.h: the band pass's lane layer in AVX2: a splat's 2 x 2 pixels in one 256-bit
// register, the colour bytes blended as 16-bit lanes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

#include "raster/band_tile.h"

#define AVX2_LANE inline __attribute__((target("avx2")))

struct Avx2Lanes {
    using Quad = __m256i;  // top left, top right | bottom left, bottom right

    static AVX2_LANE Quad load(const uint64_t* at)
    {
        return _mm256_loadu2_m128i((const __m128i*)(at + tile_stride), (const __m128i*)at);
    }
    static AVX2_LANE void store(uint64_t* at, Quad q)
    {
        _mm256_storeu2_m128i((__m128i*)(at + tile_stride), (__m128i*)at, q);
    }
    using Mask = __m256i;

    // A pixel is above depth's key exactly where its depth is farther (its colour half is at most
    // the key's all ones).
    static AVX2_LANE Mask nearer(Quad q, uint32_t depth)
    {
        return _mm256_cmpgt_epi64(q, _mm256_set1_epi64x(int64_t(tile_pixel(0xffffffffu, depth))));
    }
    static AVX2_LANE bool none(Mask mask) { return _mm256_testz_si256(mask, mask); }
    static AVX2_LANE Quad select(Mask mask, Quad yes, Quad no)
    {
        return _mm256_blendv_epi8(no, yes, mask);
    }
    static AVX2_LANE Quad blend(Quad q, uint32_t scaled_source, uint32_t keep)
    {
        // Each pixel's three colour bytes to 16-bit lanes 0-2 and 4-6 of its half; the rest 0.
        const __m256i to_words = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, -1, -1, 8, -1, 9, -1, 10,
                                                  -1, -1, -1, 0, -1, 1, -1, 2, -1, -1, -1, 8, -1,
                                                  9, -1, 10, -1, -1, -1);
        const __m256i to_bytes = _mm256_setr_epi8(0, 2, 4, -1, -1, -1, -1, -1, 8, 10, 12, -1, -1,
                                                  -1, -1, -1, 0, 2, 4, -1, -1, -1, -1, -1, 8, 10,
                                                  12, -1, -1, -1, -1, -1);
        const __m256i source = _mm256_shuffle_epi8(_mm256_set1_epi32(int(scaled_source)), to_words);
        __m256i t = _mm256_mullo_epi16(_mm256_shuffle_epi8(q, to_words),
                                       _mm256_set1_epi16(short(keep)));
        t = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)),
            8);
        const __m256i sum = _mm256_min_epu16(_mm256_add_epi16(t, source), _mm256_set1_epi16(255));
        return _mm256_shuffle_epi8(sum, to_bytes);
    }
    static AVX2_LANE Quad or_bits(Quad q, uint64_t bits)
    {
        return _mm256_or_si256(q, _mm256_set1_epi64x(int64_t(bits)));
    }
};

#undef AVX2_LANE
#endif
