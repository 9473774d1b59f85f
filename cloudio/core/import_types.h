// cloudio/core/import_types.h: what every reader hands over: the formats, one point as the file
// holds it, what a whole read found, and the callbacks that take them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// binary: none of the formats below, and not text either.
enum class ImportFormat { las, e57, ply, pcd, pts, text, binary };

// One point as the file holds it: the position, and the colour in the file's own range.
struct ImportedPoint {
    double x, y, z;
    double red, green, blue;
    bool coloured;
    int classification = -1;   // the LAS class, 0 to 255; -1 where the format has none
    // The return's intensity as stored (below 0 too, as PTS files hold it); NaN where the
    // format has none.
    double intensity = std::numeric_limits<double>::quiet_NaN();
    // The colour is a grey the reader made from the intensity, not the file's own colour.
    bool grey = false;
};

// What a whole read found.
struct ImportSummary {
    ImportFormat format = ImportFormat::text;
    uint64_t points = 0;           // points handed over
    uint64_t skipped = 0;          // points without a finite position, left out
    // The top of the colour range: 255 for byte colours, 65535 for 16-bit ones, 1 for floating
    // point ones; 0 for text, whose range only its values can tell (see largest_colour).
    double colour_full_scale = 0;
    double largest_colour = 0;
    bool coloured = false;
    // 16-bit colour (LAS): a file whose values never exceed 255 holds 8-bit values.
    bool small_values_are_bytes = false;
    // The file has intensity and no colour of its own.
    bool grey_from_intensity = false;
    uint64_t withheld = 0;         // points flagged as withheld (LAS), left out
    uint64_t invalid = 0;          // points the file marks as having no position (E57), left out
    uint64_t outside_bounds = 0;   // points outside the header's bounds by more than a step (LAZ)
    double header_low[3] = {0, 0, 0}, header_high[3] = {0, 0, 0};   // those bounds
    // The header's bounds widened to take in the points outside them.
    double reach_low[3] = {0, 0, 0}, reach_high[3] = {0, 0, 0};
    std::string version;           // the format's version or encoding, as the file names it
    std::string colour_fields;     // where the colour comes from, as the file names it
    std::string note;              // something odd that did not stop the reading
    std::vector<std::string> parts;   // one line for each part of the file (the scans of E57)
    std::string storage;           // how the points are stored, when that says more than the
                                   // version (LAZ: compressor, chunks and items)
};

using PointVisitor = void (*)(const ImportedPoint& point, void* context);
// Called now and then with the number of bytes read so far.
using ProgressVisitor = void (*)(uint64_t bytes_read, void* context);

// Work a read leaves going for the next read of the same file (LAZ's workers decoding that
// read's first chunks); defined in cloudio/laz/laz_workers.h. The caller owns it.
struct ReadAhead;

struct ImportCallbacks {
    PointVisitor point = nullptr;
    ProgressVisitor progress = nullptr;
    void* context = nullptr;
    // When set, a read may leave work here for the next read handed the same object, and takes
    // what an earlier read left that fits it; null: every read starts and ends on its own.
    ReadAhead* read_ahead = nullptr;
};
