// cloudio/cloud_convert.cpp: the two passes of a conversion, the transform between them, and
// the progress bar.
#include "cloudio/cloud_convert.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "cloudio/cloud_import.h"
#include "content/cloud_writer.h"

// Both passes share one bar: the measuring pass fills the first half and the writing pass the
// second. The context pointer of each pass leads back to it, so pass, last_percent and total_bytes
// carry over from one to the other.
struct ProgressBar {
    bool shown = false;
    // Starts at 1 because draw_progress divides by it; it keeps that value when the size is
    // unknown or zero.
    uint64_t total_bytes = 1;
    int pass = 0;         // 0: measuring, 1: writing
    int last_percent = -1;
    std::string label;
};

static void draw_progress(uint64_t bytes_read, void* context)
{
    ProgressBar& bar = *static_cast<ProgressBar*>(context);
    if (!bar.shown)
        return;
    // With pass 1 and 50 of 100 bytes read, this gives (1 + 0.5) / 2 = 0.75, shown as 75%.
    double done = (double(bar.pass) + double(bytes_read) / double(bar.total_bytes)) / 2.0;
    // The cap keeps filled within width, even when more bytes are reported than total_bytes holds.
    int percent = int(std::fmin(done, 1.0) * 100.0);
    if (percent == bar.last_percent)
        return;
    bar.last_percent = percent;
    const int width = 30;
    int filled = percent * width / 100;
    // The precisions cut both strings to length: at 50%, filled is 15, so 15 hashes and 15 dots
    // are printed. The carriage return draws over the previous bar.
    std::fprintf(stderr, "\r%s [%.*s%.*s] %3d%%", bar.label.c_str(), filled,
                 "##############################", width - filled,
                 "..............................", percent);
    if (percent == 100)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The input position in the show's frame: with z_up, (x, y, z) becomes (x, -z, y), a rotation
// that keeps the cloud's handedness.
static void orient(const ImportedPoint& p, bool z_up, double at[3])
{
    at[0] = p.x;
    at[1] = z_up ? -p.z : p.y;
    at[2] = z_up ? p.y : p.z;
}

// The bounds and count gathered by the first pass, in the output frame because measure_point
// orients each point first. convert_cloud initialises bar and z_up by position, so they must stay
// the first two members.
struct Measuring {
    ProgressBar* bar;
    bool z_up;
    uint64_t count = 0;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
};

static void measure_point(const ImportedPoint& point, void* context)
{
    Measuring& m = *static_cast<Measuring*>(context);
    double at[3];
    orient(point, m.z_up, at);
    for (int i = 0; i < 3; ++i) {
        // The first point sets both bounds. Without the count test the initial zeros would act as
        // a point, and a cloud spanning 5 to 7 would measure as 0 to 7.
        if (m.count == 0 || at[i] < m.low[i])
            m.low[i] = at[i];
        if (m.count == 0 || at[i] > m.high[i])
            m.high[i] = at[i];
    }
    ++m.count;
}

static void measure_progress(uint64_t bytes, void* context)
{
    // The import hands the same context to the point and progress callbacks, so the bar is reached
    // through the pass's own state.
    draw_progress(bytes, static_cast<Measuring*>(context)->bar);
}

// What the second pass needs for each point. convert_cloud sets the offset, scale, colour choice
// and counts from the first pass before reading starts; write_point updates the rest.
struct Writing {
    ProgressBar* bar;
    const ConvertOptions* options;
    CloudFileWriter writer;
    double offset[3] = {0, 0, 0};
    double scale = 1;
    double colour_scale = 255;
    bool white = false;      // draw every point white, whatever its colour values
    uint64_t total = 0;      // points found by the first pass
    uint64_t wanted = 0;     // points to keep
    uint64_t seen = 0;
    uint64_t spread = 0;     // accumulator that spreads the kept points evenly
    bool out_of_range = false;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
};

static unsigned char colour_byte(double value, double scale)
{
    // Adding 0.5 makes the cast round to nearest: 0.5 on a scale of 1 gives 127.5 + 0.5, hence
    // 128.
    double v = value / scale * 255.0 + 0.5;
    // Written as a negated comparison so that NaN also ends up as 0 instead of reaching the cast.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : (unsigned char)v;
}

static void write_point(const ImportedPoint& point, void* context)
{
    Writing& w = *static_cast<Writing*>(context);
    ++w.seen;
    // Keeps exactly `wanted` of `total` points, at even steps through the file.
    w.spread += w.wanted;
    // With 2 wanted of 5, spread runs 2, 4, 6, 3, 5, so the third and fifth points are kept. When
    // wanted equals total, each point passes.
    if (w.spread < w.total)
        return;
    w.spread -= w.total;
    // Points beyond the first pass's count are not written; convert_cloud rejects the run
    // afterwards because the counts differ.
    if (w.seen > w.total)
        return;
    double at[3];
    orient(point, w.options->z_up, at);
    float stored[3];
    for (int i = 0; i < 3; ++i) {
        // The offset is taken off in double before narrowing: 500000.01 minus 500000 keeps its
        // 0.01, whereas a float near 500000 moves in steps of 0.03125.
        stored[i] = float((at[i] - w.offset[i]) * w.scale);
        // This callback returns nothing and so cannot stop the import; the flag makes
        // convert_cloud fail once the pass ends.
        if (!std::isfinite(stored[i]))
            w.out_of_range = true;
        // The count before this point is appended, so 0 marks the first kept point. These bounds
        // cover the stored values of kept points only, unlike those in Measuring.
        uint64_t n = w.writer.count;
        if (n == 0 || stored[i] < w.low[i])
            w.low[i] = stored[i];
        if (n == 0 || stored[i] > w.high[i])
            w.high[i] = stored[i];
    }
    CloudPoint record{stored[0], stored[1], stored[2], colour_byte(point.red, w.colour_scale),
                      colour_byte(point.green, w.colour_scale),
                      colour_byte(point.blue, w.colour_scale), 0};
    if (!point.coloured || w.white)
        record.red = record.green = record.blue = 255;
    append_cloud_point(w.writer, record);
}

static void write_progress(uint64_t bytes, void* context)
{
    draw_progress(bytes, static_cast<Writing*>(context)->bar);
}

// The input colour value that becomes 255.
static double colour_scale_for(const ImportSummary& summary)
{
    // Tested before the declared full scale: with a largest value of 200, a scale of 255 leaves
    // 200 as it is, while 65535 would turn it into 1.
    if (summary.small_values_are_bytes && summary.largest_colour <= 255)
        return 255;
    if (summary.colour_full_scale > 0)
        return summary.colour_full_scale;
    // With no full scale given, the largest value decides: 0.8 implies a range of 0 to 1 and
    // becomes 204, while 12 implies bytes and stays 12.
    return summary.largest_colour <= 1.0 ? 1.0 : 255.0;
}

// Points are stored in single precision, whose steps grow with the distance from the origin;
// --centre subtracts the middle in double precision first.
static void note_far_coordinates(const std::string& in, const Measuring& m, ConvertReport& report)
{
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::fmax(largest, std::fmax(std::fabs(m.low[i]), std::fabs(m.high[i])));
    if (largest < georeferenced_magnitude)
        return;
    float stored = float(largest);
    // The gap to the next float is the smallest step at that distance, for example 0.03125 at
    // 500000.
    double step = double(std::nextafter(stored, INFINITY)) - double(stored);
    char text[400];
    std::snprintf(text, sizeof text,
                  "warning: %s has coordinates as large as %.3f (georeferenced?), where "
                  "single-precision numbers are %g apart, so the points lose detail; "
                  "--centre moves the middle to the origin first and keeps it",
                  in.c_str(), largest, step);
    report.notes.push_back(text);
}

bool convert_cloud(const std::string& in, const std::string& out, const ConvertOptions& options,
                   ConvertReport& report, std::string& error)
{
    report = ConvertReport{};
    ProgressBar bar;
    struct stat status;
    // A failed stat is not reported here; the import below opens the file itself and gives the
    // error.
    if (stat(in.c_str(), &status) == 0) {
        // The input is read twice, which a pipe or a device cannot do.
        if (!S_ISREG(status.st_mode)) {
            error = in + " is not a regular file (convert reads its input twice)";
            return false;
        }
        if (status.st_size > 0)
            bar.total_bytes = uint64_t(status.st_size);
    }
    bar.shown = options.progress;
    bar.label = "converting " + in;

    Measuring measuring{&bar, options.z_up};
    ImportSummary summary;
    if (!import_file(in, {measure_point, measure_progress, &measuring}, summary, error))
        return false;

    if (measuring.count == 0) {
        error = in + ": no points were found in it" +
                (summary.withheld ? " (the file flags all its points as withheld)"
                 : summary.invalid ? " (the file marks all its points as having no position)"
                 : summary.skipped ? " (none has a finite position)" : "");
        return false;
    }

    Writing w;
    w.bar = &bar;
    w.options = &options;
    w.total = measuring.count;
    // Zero means no limit, and a limit at or above the total keeps all the points.
    w.wanted = options.max_points > 0 && options.max_points < w.total ? options.max_points
                                                                      : w.total;
    w.colour_scale = colour_scale_for(summary);
    // Greys taken from an intensity that is zero throughout would make the whole cloud black.
    w.white = summary.grey_from_intensity && summary.largest_colour == 0;
    if (!options.centre)
        note_far_coordinates(in, measuring, report);
    if (options.centre)
        for (int i = 0; i < 3; ++i)
            w.offset[i] = (measuring.low[i] + measuring.high[i]) / 2;
    // Extents of 4, 2 and 8 with a fit_size of 2 give a scale of 0.25. A cloud with no extent,
    // such as a single point, keeps scale 1, which avoids a division by zero.
    if (options.fit_size > 0 && w.total > 0) {
        double extent = 0;
        for (int i = 0; i < 3; ++i)
            extent = std::fmax(extent, measuring.high[i] - measuring.low[i]);
        if (extent > 0)
            w.scale = options.fit_size / extent;
    }
    // Opened only after the first pass has succeeded, so unreadable or empty input never starts an
    // output. From here until the writer is finished, a failure has to abandon it.
    if (!open_cloud_writer(w.writer, out, error))
        return false;
    bar.pass = 1;
    ImportSummary second;
    bool ok = import_file(in, {write_point, write_progress, &w}, second, error);
    // The thinning relies on the first pass's total, so a different count in the second pass
    // invalidates the result.
    if (ok && second.points != measuring.count) {
        error = in + ": the file changed while it was being read";
        ok = false;
    }
    if (ok && w.out_of_range) {
        error = in + ": some points lie too far out for a cloud file's single-precision "
                     "numbers (--fit can bring them in)";
        ok = false;
    }
    if (!ok) {
        // Ends a partly drawn bar so that the error message starts on its own line; at 100%
        // draw_progress has already done so.
        if (bar.shown && bar.last_percent >= 0 && bar.last_percent < 100)
            std::fputc('\n', stderr);
        abandon_cloud_writer(w.writer);
        return false;
    }
    report.points_read = summary.points;
    report.points_written = w.writer.count;
    report.points_skipped = summary.skipped;
    report.points_withheld = summary.withheld;
    report.points_invalid = summary.invalid;
    // Inserted at the front so that it precedes a far-coordinates warning added earlier.
    if (!summary.note.empty())
        report.notes.insert(report.notes.begin(), "note: " + summary.note);
    report.colour_scale = w.colour_scale;
    for (int i = 0; i < 3; ++i) {
        report.low[i] = w.low[i];
        report.high[i] = w.high[i];
    }
    if (!finish_cloud_writer(w.writer, error))
        return false;
    // Brings the bar to 100% if the last progress call stopped short; if it is already there,
    // nothing is drawn.
    draw_progress(bar.total_bytes, &bar);
    return true;
}
