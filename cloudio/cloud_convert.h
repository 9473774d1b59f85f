// cloudio/cloud_convert.h: turning a scan (LAS, E57, PLY, PCD, PTS, XYZ/CSV) into the show's
// cloud file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConvertOptions {
    bool centre = false;        // move the middle of the bounds to the origin
    double fit_size = 0;        // > 0: scale so the largest extent is this long
    bool z_up = false;          // the input has +Z up; turn it into the show's Y-down frame
    uint64_t max_points = 0;    // > 0: keep at most this many, spread evenly over the file
    bool progress = false;      // draw a progress bar on standard error
};

struct ConvertReport {
    uint64_t points_read = 0;
    uint64_t points_written = 0;
    uint64_t points_skipped = 0;  // no finite position
    uint64_t points_withheld = 0; // flagged as withheld by the file
    uint64_t points_invalid = 0;  // marked by the file as having no position
    double colour_scale = 255;    // the input colour value that became 255
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};  // bounds of the written points
    std::vector<std::string> notes;  // warnings and oddities that did not stop the conversion
};

// Coordinates this far from the origin lose centimetres in single precision.
constexpr double georeferenced_magnitude = 1e5;

// Reads in twice (once for the bounds and count, once to write) and writes out through a
// temporary file, so out is only ever replaced by a complete cloud. False, with a message
// naming the file and the place in it, on bad input or when out cannot be written.
bool convert_cloud(const std::string& in, const std::string& out, const ConvertOptions& options,
                   ConvertReport& report, std::string& error);
