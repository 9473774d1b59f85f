// cloudio/laz/layered/laz_layers.h: one layer of a layered LAZ chunk (its bytes and where they sit in the
// chunk), and the little-endian stores the layered item decoders write records with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cloudio/laz/laz_arith.h"

struct LazLayer {
    const unsigned char* data = nullptr;
    uint32_t size = 0;   // 0: the field did not change within the chunk, nothing to decode
    uint64_t at = 0;     // offset of the first byte in the chunk
};

// Starts decoder on the layer's bytes; false (decoder untouched) for an empty layer.
inline bool start_layer(ArithDecoder& decoder, const LazLayer& layer)
{
    if (layer.size == 0)
        return false;
    arith_start(decoder, layer.data, layer.size);
    return true;
}

inline void store_u16(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

inline void store_u32(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

inline void store_u64(unsigned char* b, uint64_t v)
{
    store_u32(b, uint32_t(v));
    store_u32(b + 4, uint32_t(v >> 32));
}

// A byte that wrapped around: the sum of two bytes (or a byte and a difference) modulo 256.
inline uint8_t fold_byte(int32_t v)
{
    return uint8_t(v & 0xFF);
}

inline int32_t clamp_byte(int32_t v)
{
    return v <= 0 ? 0 : (v >= 255 ? 255 : v);
}
