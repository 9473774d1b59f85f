// cloudio/convert/convert_options.h: what a conversion is asked to do, from filters to placing.
#pragma once

#include <cstdint>
#include <string>

// Points inside the box, edges included, in the inputs' own coordinates.
struct CropBox {
    bool on = false;
    bool with_z = false;    // false: the box is a map rectangle and z is not looked at
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
};

// rgb: the file's colour, or a grey from intensity where it has none. intensity: a grey from
// intensity for every point. height: a ramp over the up axis. classes: a palette by class.
enum class ColourMode { rgb, intensity, height, classes };

struct ConvertOptions {
    bool centre = false;        // move the middle of the bounds to the origin
    double fit_size = 0;        // > 0: scale so the largest extent is this long
    bool z_up = false;          // the input has +Z up; turn it into the show's Y-down frame
    uint64_t max_points = 0;    // > 0: keep at most this many
    bool even = false;          // with max_points: find the spacing that leaves at most that many
    double spacing = 0;         // > 0: at most one point in each cube of this side
    CropBox crop;
    bool keep_noise = false;    // keep classes 7 and 18, which are left out otherwise
    bool class_list = false;    // keep only the classes marked in kept_classes
    bool kept_classes[256] = {};
    ColourMode colour = ColourMode::rgb;
    double turn_degrees = 0;    // about the show's vertical axis, after centre and fit
    double offset[3] = {0, 0, 0};  // in the show's units, after the turn
    bool progress = false;      // draw a progress bar on standard error
    std::string crop_text;      // the options as given, for messages
    std::string classes_text;
};
