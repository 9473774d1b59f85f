// cloudio/core/little_endian.h: numbers read from and stored as little-endian bytes, whatever the
// machine's order.
#pragma once

#include <cstdint>
#include <cstring>

// Builds numbers from single bytes with shifts, and takes them apart the same way, so neither the
// machine's byte order nor the pointer's alignment matters. The wider functions are made from the
// narrower ones. Callers must provide as many bytes as the type is wide; nothing here checks
// lengths.
inline uint16_t le_u16(const unsigned char* b)
{
    return uint16_t(b[0] | b[1] << 8);
}

inline uint32_t le_u32(const unsigned char* b)
{
    // Each byte is widened to unsigned before shifting, as a top byte of 128 or more would
    // overflow a signed int.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline uint64_t le_u64(const unsigned char* b)
{
    return uint64_t(le_u32(b)) | uint64_t(le_u32(b + 4)) << 32;
}

inline int32_t le_i32(const unsigned char* b)
{
    return int32_t(le_u32(b));
}

inline float le_f32(const unsigned char* b)
{
    uint32_t bits = le_u32(b);
    float value;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, 4);
    return value;
}

inline double le_f64(const unsigned char* b)
{
    uint64_t bits = le_u64(b);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Keeps only the low 16 bits of v, which lets store_u32 pass its whole value for the lower half.
inline void store_u16(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

inline void store_u32(unsigned char* b, uint32_t v)
{
    store_u16(b, v);
    store_u16(b + 2, v >> 16);
}

inline void store_u64(unsigned char* b, uint64_t v)
{
    store_u32(b, uint32_t(v));
    store_u32(b + 4, uint32_t(v >> 32));
}
