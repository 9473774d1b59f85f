// cloudio/info/scan_info.cpp: reads a scan once and reports what a conversion would start from,
// its classes included.
#include "cloudio/info/scan_info.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>

#include "cloudio/cloud_import.h"
#include "cloudio/core/far_coordinates.h"
#include "cloudio/core/las_classes.h"
#include "cloudio/convert/point_colour.h"
#include "cloudio/info/info_codes.h"
#include "system/file_system.h"

// Reads a scan in a single pass and reports on it without keeping the points. describe_scan_file
// gives import_points the callback take_point with a ScanFigures as its context, and each
// delivered point updates the ranges, class counts and intensity histogram there. Printing starts
// once the import has ended, from these figures and from the summary the reader filled in.
// join_bounds lets a caller add up several such reports. The zeros in the figures are placeholders
// until a first point arrives, so the counts have to be checked before a range is used.
struct ScanFigures {
    uint64_t count = 0;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    double colour_low = 0, colour_high = 0;
    uint64_t classes[256] = {};
    bool classified = false;
    // The intensities of the points convert keeps by default, and whether any has its own colour.
    ValueHistogram intensity;
    double intensity_low = 0, intensity_high = 0;
    bool own_colour = false;
};

static void print_intensity(const ScanFigures& f, std::FILE* out)
{
    // Without a histogram entry the low and high are still placeholders, so no line is printed.
    if (f.intensity.total == 0)
        return;
    std::fprintf(out, "intensity: %g to %g", f.intensity_low, f.intensity_high);
    double low, high;
    // False means that the values give no range to stretch. Otherwise low and high are the ends of
    // the grey ramp, which may differ from the plain minimum and maximum printed before them.
    if (!intensity_limits(f.intensity, f.intensity_low, f.intensity_high, low, high))
        std::fprintf(out, "; all alike, so convert's default colours take the height ramp\n");
    else
        std::fprintf(out, "; %s stretches the grey from %.5g (darkest) to %.5g (lightest)\n",
                     f.own_colour ? "--colour intensity" : "convert", low, high);
}

// Prints the classes that occur, in rising order, each with its number, its name if las_class_name
// has one, and its count. The caller asks for this only when at least one point had a class from 0
// to 255.
static void print_classes(const ScanFigures& f, std::FILE* out)
{
    std::fprintf(out, "classes:");
    const char* separator = " ";
    for (int c = 0; c < 256; ++c) {
        if (f.classes[c] == 0)
            continue;
        std::fprintf(out, "%s%d", separator, c);
        if (const char* name = las_class_name(c))
            std::fprintf(out, " %s", name);
        std::fprintf(out, " %llu", (unsigned long long)f.classes[c]);
        separator = ", ";
    }
    std::fprintf(out, "\n");
    uint64_t noise = f.classes[las_low_noise] + f.classes[las_high_noise];
    if (noise > 0)
        std::fprintf(out, "         convert leaves out the %llu noise points (7 and 18) "
                          "unless --keep-noise\n", (unsigned long long)noise);
}

// Widens into so that it covers more as well. An empty more is skipped, since its zeros are not
// real bounds.
void join_bounds(ScanBounds& into, const ScanBounds& more)
{
    if (more.count == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        // An empty target takes the other's bounds as they are: joining 2 to 5 into it gives 2 to
        // 5, not 0 to 5. The count is therefore raised only after the loop.
        if (into.count == 0 || more.low[i] < into.low[i])
            into.low[i] = more.low[i];
        if (into.count == 0 || more.high[i] > into.high[i])
            into.high[i] = more.high[i];
    }
    into.count += more.count;
}

static void take_point(const ImportedPoint& point, void* context)
{
    ScanFigures& f = *static_cast<ScanFigures*>(context);
    const double at[3] = {point.x, point.y, point.z};
    // One range serves all three channels: a point of 10, 200, 90 contributes 10 and 200.
    const double lowest = std::fmin(point.red, std::fmin(point.green, point.blue));
    const double highest = std::fmax(point.red, std::fmax(point.green, point.blue));
    for (int i = 0; i < 3; ++i) {
        if (f.count == 0 || at[i] < f.low[i])
            f.low[i] = at[i];
        if (f.count == 0 || at[i] > f.high[i])
            f.high[i] = at[i];
    }
    // The range check guards the array index; a class outside 0 to 255 is not counted.
    if (point.classification >= 0 && point.classification < 256) {
        ++f.classes[point.classification];
        f.classified = true;
    }
    // Noise is left out here although it stays in the bounds, because the printed grey limits
    // should match what convert works with by default.
    if (std::isfinite(point.intensity) && !is_noise_class(point.classification)) {
        if (f.intensity.total == 0 || point.intensity < f.intensity_low)
            f.intensity_low = point.intensity;
        if (f.intensity.total == 0 || point.intensity > f.intensity_high)
            f.intensity_high = point.intensity;
        add_value(f.intensity, point.intensity);
    }
    // Stays true once a single point has a colour that is not merely grey.
    f.own_colour = f.own_colour || (point.coloured && !point.grey);
    if (f.count == 0 || lowest < f.colour_low)
        f.colour_low = lowest;
    if (f.count == 0 || highest > f.colour_high)
        f.colour_high = highest;
    ++f.count;
}

// Opens, imports and closes the file, then prints. A file that cannot be opened is unreadable; a
// failure during the import, a read error included, is reported as invalid. On either return
// bounds is left untouched, so the caller should pass a fresh one.
int describe_scan_file(const std::string& path, std::FILE* out, std::FILE* errors,
                       ScanBounds* bounds)
{
    std::FILE* file = open_file(path, "rb");
    if (!file) {
        std::fprintf(errors, "korvan-cloud: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return info_unreadable;
    }
    FileStamp stamp;
    // A size of -1 is printed when the file's stamp cannot be had; the report goes on regardless.
    long long bytes = stamp_of_open_file(file, stamp) ? (long long)stamp.size : -1;
    ScanFigures figures;
    ImportSummary summary;
    std::string error;
    bool ok = import_points(file, path, {take_point, nullptr, &figures}, summary, error);
    std::fclose(file);
    std::fprintf(out, "file:    %s (%lld bytes)\n", path.c_str(), bytes);
    if (!ok) {
        std::fprintf(errors, "korvan-cloud: %s\n", error.c_str());
        return info_invalid;
    }
    std::string warning = outside_bounds_warning(path, summary);
    if (!warning.empty())
        std::fprintf(errors, "korvan-cloud: %s\n", warning.c_str());
    std::fprintf(out, "format:  %s\n", summary.version.c_str());
    if (!summary.storage.empty())
        std::fprintf(out, "storage: %s\n", summary.storage.c_str());
    std::fprintf(out, "points:  %llu\n", (unsigned long long)summary.points);
    if (summary.withheld > 0)
        std::fprintf(out, "         and %llu flagged as withheld, which convert leaves out\n",
                     (unsigned long long)summary.withheld);
    if (summary.invalid > 0)
        std::fprintf(out, "         and %llu marked as having no position, which convert leaves "
                          "out\n", (unsigned long long)summary.invalid);
    if (summary.skipped > 0)
        std::fprintf(out, "         and %llu without a finite position, which convert leaves out\n",
                     (unsigned long long)summary.skipped);
    for (const std::string& part : summary.parts)
        std::fprintf(out, "  %s\n", part.c_str());
    if (figures.count == 0) {
        std::fprintf(out, "bounds:  none (no points)\n");
    } else {
        const double* lo = figures.low;
        const double* hi = figures.high;
        // Fifteen digits keep the detail of large coordinates: 456789.123 prints in full, where
        // plain %g would give 456789.
        std::fprintf(out, "bounds:  x %.15g to %.15g, y %.15g to %.15g, z %.15g to %.15g\n",
                     lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
        std::fprintf(out, "size:    %.12g x %.12g x %.12g\n", hi[0] - lo[0], hi[1] - lo[1],
                     hi[2] - lo[2]);
    }
    if (bounds) {
        bounds->count = figures.count;
        for (int i = 0; i < 3; ++i) {
            bounds->low[i] = figures.low[i];
            bounds->high[i] = figures.high[i];
        }
    }
    std::fprintf(out, "colours: %s", summary.colour_fields.c_str());
    // The readers may fill in white for points without colour, so the range is shown only when the
    // summary says the colours are real.
    if (summary.coloured && figures.count > 0)
        std::fprintf(out, ", values %g to %g", figures.colour_low, figures.colour_high);
    std::fprintf(out, "\n");
    print_intensity(figures, out);
    if (figures.classified)
        print_classes(figures, out);
    double largest = 0;
    // Finds the coordinate farthest from zero on any axis: with x from -700 to 20 the candidate is
    // 700. Without points it stays 0.
    for (int i = 0; i < 3 && figures.count > 0; ++i)
        largest = std::fmax(largest, std::fmax(std::fabs(figures.low[i]), std::fabs(figures.high[i])));
    if (largest >= georeferenced_magnitude)
        std::fprintf(out, "note:    the coordinates are far from the origin (georeferenced?); "
                          "convert with --centre to keep their detail\n");
    if (!summary.note.empty())
        std::fprintf(out, "note:    %s\n", summary.note.c_str());
    return info_valid;
}
