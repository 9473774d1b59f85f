// cloudio/laz/coding/laz_bytes.h: the byte arithmetic both LAZ item families predict colours and bytes
// with.
#pragma once

#include <cstdint>

// A byte that wrapped around: the sum of two bytes (or a byte and a difference) modulo 256.
inline uint8_t fold_byte(int32_t v)
{
    return uint8_t(v & 0xFF);
}

inline int32_t clamp_byte(int32_t v)
{
    return v <= 0 ? 0 : (v >= 255 ? 255 : v);
}
