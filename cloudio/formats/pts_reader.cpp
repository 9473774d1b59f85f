// cloudio/formats/pts_reader.cpp: PTS text as scanners export it: a line with a point count, then that
// many lines of "x y z", "x y z intensity" or "x y z intensity r g b"; a file may hold several
// such blocks one after another.
#include "cloudio/formats/pts_reader.h"

#include <cmath>

#include "cloudio/core/reader_support.h"
#include "cloudio/core/text_fields.h"

// Parses PTS text in one forward pass and hands each point to deliver_point as soon as its line is
// parsed. read_pts counts down the points left in the current block: at zero the next non-blank
// line must be a point count, otherwise the line is a point and goes to read_pts_point. The first
// point of the file settles the column count and the colour description in the summary, and later
// blocks share both. A malformed line or a short last block returns false with a message in error,
// after earlier points have already been delivered.
static const size_t line_limit = 1 << 16;

// One point line of a block: 3, 4 or 7 numbers, as many as the block's first line had.
static bool read_pts_point(const std::vector<std::string>& fields, const std::string& here,
                           size_t& columns, ImportSummary& summary, ImportedPoint& point,
                           std::string& error)
{
    if (fields.size() != 3 && fields.size() != 4 && fields.size() != 7) {
        error = here + "expected \"x y z\", \"x y z intensity\" or \"x y z intensity r g b\", "
                       "found " + std::to_string(fields.size()) + " values";
        return false;
    }
    // Zero means that no point of the file has been read yet. The count is not reset between
    // blocks, so a block of 4-value lines after one of 7-value lines is an error.
    if (columns == 0) {
        columns = fields.size();
        summary.coloured = columns == 7;
        summary.grey_from_intensity = columns == 4;
        summary.colour_fields = columns == 7 ? "red, green and blue"
                              : columns == 4 ? "none (intensity only)" : "none";
    }
    if (fields.size() != columns) {
        error = here + "found " + std::to_string(fields.size()) +
                " values where the lines before had " + std::to_string(columns);
        return false;
    }
    double values[7];
    for (size_t i = 0; i < columns; ++i)
        if (!parse_number(fields[i], values[i])) {
            error = here + "\"" + fields[i] + "\" is not a number";
            return false;
        }
    // White stands in for the colour when the line has none; the coloured flag tells the two cases
    // apart.
    point = ImportedPoint{values[0], values[1], values[2], 255, 255, 255, columns == 7};
    if (columns >= 4)
        point.intensity = values[3];
    if (point.coloured) {
        // Written as a negated range test so that a NaN, which fails both comparisons, is rejected
        // too.
        for (size_t i = 4; i < 7; ++i)
            if (!(values[i] >= 0 && values[i] <= 255)) {
                error = here + "the colour value \"" + fields[i] + "\" is outside 0 to 255";
                return false;
            }
        point.red = values[4];
        point.green = values[5];
        point.blue = values[6];
    }
    return true;
}

bool read_pts(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    summary = ImportSummary{};
    summary.format = ImportFormat::pts;
    summary.colour_full_scale = 255;
    std::string line;
    uint64_t left = 0;          // points still to come in the current block
    uint64_t block_line = 0;    // the line that declared the current block
    uint64_t declared = 0;
    size_t columns = 0;         // 3, 4 or 7 once the first point has been read
    bool any_block = false;
    for (;;) {
        LineResult result = read_line(reader, line, line_limit);
        if (result == LineResult::end)
            break;
        std::string here = at_line(name, reader.line);
        if (result == LineResult::too_long) {
            error = here + "the line is too long for a point";
            return false;
        }
        std::vector<std::string> fields = split_fields(line, " \t,\r");
        if (fields.empty())
            continue;
        // A declared count of 0 leaves the countdown at zero, so the line after it is again read
        // as a count. Blank lines never get here and use up nothing.
        if (left == 0) {
            if (fields.size() != 1 || !parse_count(fields[0], declared)) {
                error = here + (any_block ? "expected the next block's point count, or the end "
                                            "of the file, after the " +
                                                std::to_string(declared) + " points of line " +
                                                std::to_string(block_line)
                                          : std::string("expected the point count"));
                return false;
            }
            left = declared;
            block_line = reader.line;
            any_block = true;
            continue;
        }
        ImportedPoint point{};
        if (!read_pts_point(fields, here, columns, summary, point, error))
            return false;
        --left;
        // The mask is zero when summary.points is a multiple of 4096, which keeps progress reports
        // rare next to the parsing.
        if (deliver_point(point, callbacks, summary) && (summary.points & 0xFFF) == 0)
            report_progress(reader);
    }
    // Tested before the countdown, so that a read error is not reported as a file with too few
    // points.
    if (reader.failed) {
        error = name + ": the file could not be read to its end";
        return false;
    }
    if (left > 0) {
        // The place named is the line after the last one read, where the next point was due. With
        // 5 declared and 3 left, the message says 2 of the 5.
        error = at_line(name, reader.line + 1) + "the file ends after " +
                std::to_string(declared - left) + " of the " + std::to_string(declared) +
                " points that line " + std::to_string(block_line) + " declares";
        return false;
    }
    if (!any_block) {
        error = name + ": the file is empty (a PTS file starts with its point count)";
        return false;
    }
    summary.version = "PTS";
    return true;
}
