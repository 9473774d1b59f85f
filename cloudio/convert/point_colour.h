// cloudio/convert/point_colour.h: the colour a converted point gets in each --colour mode.
#pragma once

#include "cloudio/core/import_types.h"
#include "cloudio/convert/convert_options.h"
#include "cloudio/convert/value_histogram.h"

// How one input file's colour values map to bytes.
struct FileColour {
    double scale = 255;   // the input colour value that becomes 255
};

struct ColourPlan {
    ColourMode mode = ColourMode::rgb;
    bool z_up = false;             // which input axis is up, for the height ramp
    // The intensities stretched over the greys; the default mode takes the height ramp in place
    // of the grey when they do not vary.
    double intensity_low = 0, intensity_high = 0;
    bool intensity_varies = false;
    double height_low = 0, height_high = 0;  // the ends of the height ramp
};

// The share of the intensities left beyond each end of the grey's stretch.
inline constexpr double intensity_tail = 0.01;
// The greys the stretch runs between. The last scene's background rises from black to white
// and is near 90 of 255 two fifths of the way in, so the darkest grey lies clearly above that
// (and far above the black scenes'); the lightest stays below the white end.
inline constexpr double grey_floor = 112, grey_ceiling = 240;
// Below 1 it lifts the many dim returns of aerial scans, whose bright ones are few.
inline constexpr double grey_gamma = 0.7;

// Whether the point's grey comes from its intensity: it has one, and no colour of the file's own.
bool takes_intensity_grey(const ImportedPoint& point, ColourMode mode);

// The limits of the stretch over intensities gathered in `histogram`, whose lowest and highest
// are `lowest` and `highest` (the histogram knows them only to a bin's width); false when they
// do not vary (or there are none).
bool intensity_limits(const ValueHistogram& histogram, double lowest, double highest,
                      double& low, double& high);

unsigned char intensity_grey(double intensity, double low, double high);

// The height the ramp uses: +Z for a Z-up input, else -Y (the show's up).
double up_value(const ImportedPoint& point, bool z_up);

void colour_point(const ImportedPoint& point, const ColourPlan& plan, const FileColour& file,
                  unsigned char rgb[3]);
