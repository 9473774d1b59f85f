// cloudio/convert/point_colour.h: the colour a converted point gets in each --colour mode.
#pragma once

#include "cloudio/core/import_types.h"
#include "cloudio/convert/convert_options.h"

// How one input file's colour values map to bytes.
struct FileColour {
    double scale = 255;   // the input colour value that becomes 255
    bool white = false;   // draw every point white, whatever its colour values
};

struct ColourPlan {
    ColourMode mode = ColourMode::rgb;
    bool z_up = false;             // which input axis is up, for the height ramp
    double intensity_top = 1;      // the intensity drawn white
    double intensity_low = 0;      // the one drawn black: 0, or the dimmest where some lie below
    double height_low = 0, height_high = 0;  // the ends of the height ramp
};

// The height the ramp uses: +Z for a Z-up input, else -Y (the show's up).
double up_value(const ImportedPoint& point, bool z_up);

void colour_point(const ImportedPoint& point, const ColourPlan& plan, const FileColour& file,
                  unsigned char rgb[3]);
