// cloudio/core/typed_values.cpp: reading one typed binary number.
#include "cloudio/core/typed_values.h"

#include <cmath>
#include <cstdint>

#include "cloudio/core/little_endian.h"

// Decodes a number of a kind and size known only at run time, and gives the full brightness that
// goes with such a type. Big-endian input is first reversed into a local buffer, so one set of
// little-endian readers serves both orders. Integers of 8 bytes lose exactness beyond 2^53 in the
// returned double.
double typed_value(const unsigned char* bytes, NumberKind kind, size_t size, bool big_endian)
{
    unsigned char swapped[8];
    const unsigned char* b = bytes;
    // The size test protects the 8-byte buffer; larger sizes fall through to NaN below. Big-endian
    // bytes 01 02 become 02 01, which reads as 258.
    if (big_endian && size <= 8) {
        for (size_t i = 0; i < size; ++i)
            swapped[i] = bytes[size - 1 - i];
        b = swapped;
    }
    switch (size) {
    case 1:
        return kind == NumberKind::floating ? NAN
             : kind == NumberKind::signed_integer ? double(int8_t(b[0])) : double(b[0]);
    case 2:
        return kind == NumberKind::floating ? NAN
             : kind == NumberKind::signed_integer ? double(int16_t(le_u16(b))) : double(le_u16(b));
    case 4:
        return kind == NumberKind::floating ? double(le_f32(b))
             : kind == NumberKind::signed_integer ? double(int32_t(le_u32(b))) : double(le_u32(b));
    case 8:
        return kind == NumberKind::floating ? le_f64(b)
             : kind == NumberKind::signed_integer ? double(int64_t(le_u64(b))) : double(le_u64(b));
    default:
        return NAN;
    }
}

double full_colour_of(NumberKind kind, size_t size)
{
    // Signedness plays no part, and 4- and 8-byte integers count as byte colours with a top of
    // 255.
    return kind == NumberKind::floating ? 1.0 : size == 2 ? 65535.0 : 255.0;
}
