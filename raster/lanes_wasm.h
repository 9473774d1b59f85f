// raster/lanes_wasm.h: the band pass's lane layer in WebAssembly's 128-bit SIMD, the shape of the
// SSE4.1 layer: a splat's two rows in two registers, the colour bytes blended as 16-bit lanes.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

#include "raster/band_tile.h"

struct WasmSimdLanes {
    struct Quad {
        v128_t top, bottom;  // left and right pixel of each row
    };

    static inline Quad load(const uint64_t* at)
    {
        return {wasm_v128_load(at), wasm_v128_load(at + tile_stride)};
    }
    static inline void store(uint64_t* at, Quad q)
    {
        wasm_v128_store(at, q.top);
        wasm_v128_store(at + tile_stride, q.bottom);
    }
    // One 32-bit lane a pixel (top left, top right, bottom left, bottom right), all ones where
    // its depth is farther: the test's lanes in one register, spread over the pixels only for
    // the few splats that are drawn.
    using Mask = v128_t;

    // The depth halves decide (both below 2^31, so a signed compare orders them).
    static inline Mask nearer(Quad q, uint32_t depth)
    {
        return wasm_i32x4_gt(wasm_i32x4_shuffle(q.top, q.bottom, 1, 3, 5, 7),
                             wasm_i32x4_splat(int32_t(depth)));
    }
    static inline bool none(Mask mask) { return wasm_i32x4_bitmask(mask) == 0; }
    static inline Quad select(Mask mask, Quad yes, Quad no)
    {
        return {wasm_v128_bitselect(yes.top, no.top, wasm_i32x4_shuffle(mask, mask, 0, 0, 1, 1)),
                wasm_v128_bitselect(yes.bottom, no.bottom, wasm_i32x4_shuffle(mask, mask, 2, 2, 3, 3))};
    }
    // Both rows' colour bytes as one register of 16-bit lanes, blended, and back to pixels.
    static inline Quad blend(Quad q, uint32_t scaled_source, uint32_t keep)
    {
        const v128_t bytes = wasm_i8x16_shuffle(q.top, q.bottom, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17,
                                                18, 19, 24, 25, 26, 27);
        const v128_t round = wasm_i16x8_splat(0x80);
        const v128_t factor = wasm_i16x8_splat(int16_t(keep));
        const v128_t source =
            wasm_u16x8_extend_low_u8x16(wasm_i32x4_splat(int32_t(scaled_source & 0xffffffu)));
        v128_t low = wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(bytes), factor);
        v128_t high = wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(bytes), factor);
        low = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_add(low, wasm_u16x8_shr(low, 8)), round), 8);
        high = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_add(high, wasm_u16x8_shr(high, 8)), round), 8);
        // Saturating packs, then the fourth byte of each pixel cleared.
        const v128_t sums = wasm_v128_and(
            wasm_u8x16_narrow_i16x8(wasm_i16x8_add(low, source), wasm_i16x8_add(high, source)),
            wasm_i32x4_splat(0xffffff));
        // Pixels 0-1 are the top row, 2-3 the bottom; each colour back to its 64-bit pixel.
        return {wasm_u64x2_extend_low_u32x4(sums), wasm_u64x2_extend_high_u32x4(sums)};
    }
    static inline Quad or_bits(Quad q, uint64_t bits)
    {
        const v128_t b = wasm_i64x2_splat(int64_t(bits));
        return {wasm_v128_or(q.top, b), wasm_v128_or(q.bottom, b)};
    }
};
#endif
