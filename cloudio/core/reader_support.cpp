// cloudio/core/reader_support.cpp: message places and the point hand-over shared by the readers.
#include "cloudio/core/reader_support.h"

#include <cmath>

// Builds message prefixes and passes points to the caller's callback while keeping the running
// totals in ImportSummary. Readers share the one delivery path, so the counts and the largest
// colour cover exactly the points that had a finite position.
std::string at_line(const std::string& name, uint64_t line)
{
    return name + ": line " + std::to_string(line) + ": ";
}

std::string at_byte(const std::string& name, uint64_t offset)
{
    return name + ": byte offset " + std::to_string(offset) + ": ";
}

bool deliver_point(const ImportedPoint& point, const ImportCallbacks& callbacks,
                   ImportSummary& summary)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        ++summary.skipped;
        return false;
    }
    if (point.coloured) {
        // fmax ignores a NaN channel when another is a number; if all three are NaN, the
        // comparison fails and the maximum stays.
        double top = std::fmax(point.red, std::fmax(point.green, point.blue));
        if (top > summary.largest_colour)
            summary.largest_colour = top;
    }
    ++summary.points;
    // Without a callback the point still counts as handed over, so a read can just gather the
    // summary.
    if (callbacks.point)
        callbacks.point(point, callbacks.context);
    return true;
}
