// cloudio/convert/point_colour.cpp: the file's colour, a grey from intensity, the height ramp and the
// class palette.
#include "cloudio/convert/point_colour.h"

#include <cmath>
#include <iterator>

#include "cloudio/core/las_classes.h"

// Picks the three colour bytes of one point from a plan that is settled before the first point is
// coloured. colour_point branches on the plan's mode; its default branch tries the intensity grey,
// then the height ramp, then the file's own colour. The plan's height ends must be measured with
// up_value under the same z_up, because each point's height is compared with them.
static unsigned char colour_byte(double value, double scale)
{
    double v = value / scale * 255.0 + 0.5;
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches the cast.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : (unsigned char)v;
}

bool takes_intensity_grey(const ImportedPoint& point, ColourMode mode)
{
    // NaN marks a missing intensity, and it is tested first so that even intensity mode answers
    // false.
    if (std::isnan(point.intensity))
        return false;
    return mode == ColourMode::intensity || !point.coloured || point.grey;
}

bool intensity_limits(const ValueHistogram& histogram, double lowest, double highest,
                      double& low, double& high)
{
    // A percentile is the middle of a bin and may lie outside the real values, so the true
    // extremes bound it.
    low = std::fmax(lowest, histogram_percentile(histogram, intensity_tail));
    high = std::fmin(highest, histogram_percentile(histogram, 1 - intensity_tail));
    // When nearly all values share one bin, both percentiles coincide and the stretch would have
    // no width.
    if (histogram.total > 0 && !(high > low)) {
        // Nearly all alike: the whole range, in case a few differ.
        low = lowest;
        high = highest;
    }
    return histogram.total > 0 && high > low;
}

unsigned char intensity_grey(double intensity, double low, double high)
{
    double t = high > low ? (intensity - low) / (high - low) : 1;
    // Clamping keeps pow away from negative bases. Halfway between the limits, t is 0.5, pow gives
    // about 0.616, and the grey is 112 + 128 * 0.616, rounded to 191.
    t = !(t > 0) ? 0 : t > 1 ? 1 : t;
    return (unsigned char)std::lround(grey_floor +
                                      (grey_ceiling - grey_floor) * std::pow(t, grey_gamma));
}

double up_value(const ImportedPoint& point, bool z_up)
{
    return z_up ? point.z : -point.y;
}

// From a deep blue through teal and green to gold: the brightness rises all the way, and no
// stop is so dark that it vanishes on black nor so pale that it vanishes on white.
static const unsigned char height_stops[][3] = {
    {52, 58, 150}, {40, 112, 176}, {32, 158, 138}, {140, 192, 60}, {246, 206, 44},
};

static void height_colour(double height, const ColourPlan& plan, unsigned char rgb[3])
{
    double span = plan.height_high - plan.height_low;
    // A flat cloud has no span to divide by, so its points take the middle stop.
    double t = span > 0 ? (height - plan.height_low) / span : 0.5;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const int last = int(std::size(height_stops)) - 1;
    double at = t * last;
    // The top of the ramp uses the last pair of stops with f = 1, which keeps below + 1 inside the
    // table. For t = 0.6, at is 2.4, so stops 2 and 3 mix 60 to 40.
    int below = at >= last ? last - 1 : int(at);
    double f = at - below;
    for (int i = 0; i < 3; ++i)
        rgb[i] = (unsigned char)std::lround(height_stops[below][i] * (1 - f) +
                                            height_stops[below + 1][i] * f);
}

// Ground, vegetation, buildings, water and everything else.
static const unsigned char ground_colour[3] = {176, 142, 100};
static const unsigned char vegetation_colour[3] = {72, 168, 64};
static const unsigned char building_colour[3] = {222, 112, 70};
static const unsigned char water_colour[3] = {56, 118, 220};
static const unsigned char other_colour[3] = {150, 150, 160};

static const unsigned char* class_colour(int classification)
{
    if (classification == las_ground)
        return ground_colour;
    if (is_vegetation_class(classification))
        return vegetation_colour;
    if (classification == las_building)
        return building_colour;
    return classification == las_water ? water_colour : other_colour;
}

void colour_point(const ImportedPoint& point, const ColourPlan& plan, const FileColour& file,
                  unsigned char rgb[3])
{
    switch (plan.mode) {
    case ColourMode::height:
        height_colour(up_value(point, plan.z_up), plan, rgb);
        return;
    case ColourMode::classes: {
        const unsigned char* c = class_colour(point.classification);
        rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
        return;
    }
    case ColourMode::intensity:
        // Points without an intensity turn white, above the lightest grey of the stretch.
        rgb[0] = rgb[1] = rgb[2] =
            std::isnan(point.intensity)
                ? 255
                : intensity_grey(point.intensity, plan.intensity_low, plan.intensity_high);
        return;
    default:
        if (takes_intensity_grey(point, plan.mode) && plan.intensity_varies) {
            rgb[0] = rgb[1] = rgb[2] =
                intensity_grey(point.intensity, plan.intensity_low, plan.intensity_high);
            return;
        }
        // Reached by points without a colour of their own when their intensity is missing or the
        // intensities do not vary.
        if (!point.coloured || point.grey) {
            height_colour(up_value(point, plan.z_up), plan, rgb);
            return;
        }
        rgb[0] = colour_byte(point.red, file.scale);
        rgb[1] = colour_byte(point.green, file.scale);
        rgb[2] = colour_byte(point.blue, file.scale);
    }
}
