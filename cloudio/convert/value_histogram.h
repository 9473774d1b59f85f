// cloudio/convert/value_histogram.h: a fixed-size histogram of any range of numbers, for percentiles
// taken in one pass without knowing the range first.
#pragma once

#include <cstdint>
#include <vector>

// Bins follow the bits of the value as a float (sign, exponent and the top 7 bits of the
// mantissa), so each bin is under 1% of its value wide wherever the values lie. Values are
// taken relative to the first one added, which keeps the bins fine for heights far from 0.
struct ValueHistogram {
    std::vector<uint64_t> bins;
    uint64_t total = 0;
    double reference = 0;
};

void add_value(ValueHistogram& histogram, double value);

// The value below which `fraction` of the values lie (to a bin's width); 0 when empty.
double histogram_percentile(const ValueHistogram& histogram, double fraction);
