// cloudio/core/typed_values.h: the binary numbers that typed point fields hold (PLY properties,
// PCD fields): signed, unsigned or floating, 1 to 8 bytes, in either byte order.
#pragma once

#include <cstddef>

enum class NumberKind { signed_integer, unsigned_integer, floating };

// The number of `size` bytes (1, 2, 4 or 8) at bytes; NaN for a floating size other than 4 or 8.
double typed_value(const unsigned char* bytes, NumberKind kind, size_t size, bool big_endian);

// The value a colour field of this kind and size holds at full brightness: 1 for floating
// point, 65535 for 16-bit integers, 255 for the others.
double full_colour_of(NumberKind kind, size_t size);
