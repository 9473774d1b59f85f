// cloudio/convert/cloud_convert.h: turning scans (LAS, E57, PLY, PCD, PTS, XYZ/CSV) into the show's cloud
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudio/convert/convert_options.h"
#include "cloudio/convert/input_pass.h"
#include "cloudio/place/cloud_place.h"
#include "cloudio/place/outlier_filter.h"

struct ConvertReport {
    uint64_t points_read = 0;
    uint64_t points_written = 0;
    uint64_t points_skipped = 0;  // no finite position
    uint64_t points_withheld = 0; // flagged as withheld by the file
    uint64_t points_invalid = 0;  // marked by the file as having no position
    FilterCounts filtered;        // what --crop and the class options kept and left out
    uint64_t points_spaced_out = 0;  // left out by --spacing or --even: their cube was taken
    double spacing = 0;           // the cube side used (found, with --even); 0 for none
    int passes = 0;               // readings of the inputs
    double colour_scale = 255;    // the input colour value that became 255 (the first input)
    uint64_t intensity_points = 0;   // points given a grey stretched over their intensities
    double intensity_low = 0, intensity_high = 0;   // the stretch's limits
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};  // bounds of the written points
    std::vector<std::string> notes;  // warnings and oddities that did not stop the conversion
    OutlierReport outliers;       // what --drop-outliers left out
    ScenePlacement scene_placement;  // what --place chose
    double ground_input = 0;      // the ground --place found, in the inputs' own up coordinate
};

// Reads the inputs in order as one cloud: a first pass for the counts and the bounds of the
// points the filters keep, more for --even (and for --spacing with --max-points), and a last one
// to write. The output goes through a temporary file, so out is only ever replaced by a complete
// cloud. False, with a message naming the file and the place in it (or the option that left
// nothing), on bad input or when out cannot be written.
bool convert_cloud(const std::vector<std::string>& inputs, const std::string& out,
                   const ConvertOptions& options, ConvertReport& report, std::string& error);
