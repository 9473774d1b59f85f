// cloudio/convert/placement.cpp: the placement's plan and its arithmetic on one point.
#include "cloudio/convert/placement.h"

#include <cmath>

// Works out one placement from the options and the kept points' bounds, then applies it to points
// singly. plan_placement comes first and sends both bounding corners through the same orient that
// place_point uses, so middle and scale are measured in the frame where they are later applied.
// place_point only reads the plan.
static void orient(double x, double y, double z, bool z_up, double at[3])
{
    at[0] = x;
    at[1] = z_up ? -z : y;
    at[2] = z_up ? y : z;
}

// Quarter turns are exact, so a cloud turned by 90 degrees keeps its coordinates' digits.
static void turn_by(double degrees, double& c, double& s)
{
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0)
        reduced += 360.0;
    // fmod is exact, so whole quarter turns match here: -90 becomes 270, giving cosine 0 and sine
    // -1.
    if (reduced == 0 || reduced == 90 || reduced == 180 || reduced == 270) {
        const double cosines[] = {1, 0, -1, 0}, sines[] = {0, 1, 0, -1};
        c = cosines[int(reduced / 90)];
        s = sines[int(reduced / 90)];
        return;
    }
    double radians = reduced * (3.14159265358979323846 / 180.0);
    c = std::cos(radians);
    s = std::sin(radians);
}

Placement plan_placement(const ConvertOptions& options, const double low[3],
                         const double high[3])
{
    Placement p;
    p.z_up = options.z_up;
    double oriented_low[3], oriented_high[3], corner_a[3], corner_b[3];
    orient(low[0], low[1], low[2], options.z_up, corner_a);
    orient(high[0], high[1], high[2], options.z_up, corner_b);
    // Orienting can negate an axis and swap its ends: z from 2 to 5 becomes -2 and -5, so low and
    // high are sorted again.
    for (int i = 0; i < 3; ++i) {
        oriented_low[i] = std::fmin(corner_a[i], corner_b[i]);
        oriented_high[i] = std::fmax(corner_a[i], corner_b[i]);
    }
    if (options.centre)
        for (int i = 0; i < 3; ++i)
            p.middle[i] = (oriented_low[i] + oriented_high[i]) / 2;
    if (options.fit_size > 0) {
        double extent = 0;
        for (int i = 0; i < 3; ++i)
            extent = std::fmax(extent, oriented_high[i] - oriented_low[i]);
        // A single point has no extent; scale then stays 1 instead of dividing by zero.
        if (extent > 0)
            p.scale = options.fit_size / extent;
    }
    turn_by(options.turn_degrees, p.turn_cos, p.turn_sin);
    for (int i = 0; i < 3; ++i)
        p.offset[i] = options.offset[i];
    return p;
}

void place_point(const Placement& p, double x, double y, double z, double at[3])
{
    double o[3];
    orient(x, y, z, p.z_up, o);
    for (int i = 0; i < 3; ++i)
        o[i] = (o[i] - p.middle[i]) * p.scale;
    at[0] = o[0] * p.turn_cos - o[2] * p.turn_sin + p.offset[0];
    at[1] = o[1] + p.offset[1];
    at[2] = o[0] * p.turn_sin + o[2] * p.turn_cos + p.offset[2];
}
