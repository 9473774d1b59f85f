// cloudio/convert/value_histogram.cpp: binning values by their float bits, and reading percentiles back.
#include "cloudio/convert/value_histogram.h"

#include <cmath>
#include <cstring>

static const size_t bin_count = 65536;

// The float's bits turned so that their order as unsigned numbers is the values' order.
static uint32_t ordered_bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

static float value_of_bits(uint32_t ordered)
{
    uint32_t bits = (ordered & 0x80000000u) ? ordered & 0x7FFFFFFFu : ~ordered;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void add_value(ValueHistogram& histogram, double value)
{
    if (!std::isfinite(value))
        return;
    if (histogram.bins.empty()) {
        histogram.bins.assign(bin_count, 0);
        histogram.reference = value;
    }
    float relative = float(value - histogram.reference);
    if (!std::isfinite(relative))
        return;
    ++histogram.bins[ordered_bits(relative) >> 16];
    ++histogram.total;
}

double histogram_percentile(const ValueHistogram& histogram, double fraction)
{
    if (histogram.total == 0)
        return 0;
    double wanted = fraction * double(histogram.total);
    uint64_t seen = 0;
    for (size_t bin = 0; bin < bin_count; ++bin) {
        seen += histogram.bins[bin];
        if (histogram.bins[bin] > 0 && double(seen) >= wanted) {
            // The middle of the bin; the bin of 0 itself holds only values very near 0.
            float middle = value_of_bits(uint32_t(bin) << 16 | 0x8000u);
            if (!std::isfinite(middle))
                middle = value_of_bits(uint32_t(bin) << 16);
            return histogram.reference + double(middle);
        }
    }
    return histogram.reference;
}
