// cloudio/convert/placement.h: where the converted points go: --z-up, --centre, --fit, --turn and
// --offset, planned from the bounds of the points the filters keep and applied to each point.
#pragma once

#include "cloudio/convert/convert_options.h"

// The steps in their order: orient (with z_up, (x, y, z) becomes (x, -z, y), a rotation that
// keeps the cloud's handedness), subtract middle, scale, turn about the vertical
// axis, add offset. All in double precision; the cloud file rounds to single at the end.
struct Placement {
    bool z_up = false;
    double middle[3] = {0, 0, 0};   // in the oriented frame
    double scale = 1;
    double turn_cos = 1, turn_sin = 0;
    double offset[3] = {0, 0, 0};
};

// The placement the options ask for, for points whose bounds in the inputs' coordinates are
// low and high.
Placement plan_placement(const ConvertOptions& options, const double low[3],
                         const double high[3]);

// Where an input point goes.
void place_point(const Placement& placement, double x, double y, double z, double at[3]);
