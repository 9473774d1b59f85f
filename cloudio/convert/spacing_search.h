// cloudio/convert/spacing_search.h: finding the smallest --spacing that leaves at most a given number of
// points (--max-points N --even).
#pragma once

#include <string>
#include <vector>

#include "cloudio/convert/input_pass.h"

struct SpacingFound {
    double side = 0;         // the cube side found
    int passes = 0;          // readings of the inputs it took
};

// low and high are the bounds of the filtered points in the inputs' coordinates, and they hold
// more than `wanted` points. The side found is within 1% of the smallest that leaves at most
// `wanted`: exactly so for small counts; for large ones, counted on a sample, it is a little
// larger than the estimate, and the writing pass must check the count (and try a larger side
// when it is over).
bool find_even_spacing(std::vector<InputFile>& files, const ConvertOptions& options,
                       const double low[3], const double high[3], uint64_t wanted,
                       SpacingFound& found, std::string& error);
