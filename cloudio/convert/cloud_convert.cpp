// cloudio/convert/cloud_convert.cpp: the passes of a conversion and the transform the points go
// through: the filters, the spacing, the even spread, --z-up, --centre, --fit, --turn, --offset,
// and the points held for --drop-outliers and --place.
#include "cloudio/convert/cloud_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets/cloud_writer.h"
#include "cloudio/convert/cube_grid.h"
#include "cloudio/convert/placement.h"
#include "cloudio/convert/point_colour.h"
#include "cloudio/convert/spacing_search.h"
#include "cloudio/convert/value_histogram.h"
#include "cloudio/core/far_coordinates.h"

// The share of values left beyond each end of the height range.
static const double range_tail = 0.005;

struct Measuring {
    bool z_up = false;
    ColourMode colour = ColourMode::rgb;
    bool by_intensity = false, by_height = false;
    uint64_t count = 0;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};  // in the inputs' coordinates
    ValueHistogram intensity, height;   // of the points that may take the grey, and the ramp
    double lowest_intensity = 0, highest_intensity = 0;
};

static void measure_point(const ImportedPoint& point, size_t, void* context)
{
    Measuring& m = *static_cast<Measuring*>(context);
    const double at[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
        if (m.count == 0 || at[i] < m.low[i])
            m.low[i] = at[i];
        if (m.count == 0 || at[i] > m.high[i])
            m.high[i] = at[i];
    }
    if (m.by_intensity && takes_intensity_grey(point, m.colour) &&
        std::isfinite(point.intensity)) {
        bool first = m.intensity.total == 0;
        add_value(m.intensity, point.intensity);
        if (first || point.intensity < m.lowest_intensity)
            m.lowest_intensity = point.intensity;
        if (first || point.intensity > m.highest_intensity)
            m.highest_intensity = point.intensity;
    }
    // The default's ramp is for the points without a colour of their own.
    if (m.by_height && (m.colour == ColourMode::height || !point.coloured || point.grey))
        add_value(m.height, up_value(point, m.z_up));
    ++m.count;
}

static void count_cube(const ImportedPoint& point, size_t, void* context)
{
    auto& [grid, taken] = *static_cast<std::pair<CubeGrid, CubeSet>*>(context);
    insert_cube(taken, cube_of(grid, point.x, point.y, point.z));
}

static const size_t batch_size = 16;

struct Writing {
    const std::vector<FileColour>* colours;
    ColourPlan plan;
    Placement placement;
    CloudFileWriter writer;
    bool spaced = false;
    CubeGrid grid;
    CubeSet taken;
    uint64_t limit = 0;      // > 0: more cubes taken than this is over (--even's check)
    bool over = false;
    uint64_t total = 0;      // points that reach the even spread
    uint64_t wanted = 0;     // points to keep of those
    uint64_t seen = 0;
    uint64_t spread = 0;     // accumulator that spreads the kept points evenly
    bool out_of_range = false;
    bool holding = false;    // the points wait in memory for --place or --drop-outliers
    std::vector<HeldPoint> held;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    ImportedPoint batch[batch_size];
    size_t batch_files[batch_size];
    uint64_t batch_cubes[batch_size];
    size_t batched = 0;
};

// Back to before the writing pass, with nothing taken.
static void restart_writing(Writing& w)
{
    clear_cubes(w.taken);
    w.over = w.out_of_range = false;
    w.seen = w.spread = 0;
    w.batched = 0;
    w.held.clear();
}

// Writes a point in the show's frame, keeping the bounds of what was written.
static void append_point(Writing& w, const float stored[3], const unsigned char rgb[3])
{
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(stored[i]))
            w.out_of_range = true;
        uint64_t n = w.writer.count;
        if (n == 0 || stored[i] < w.low[i])
            w.low[i] = stored[i];
        if (n == 0 || stored[i] > w.high[i])
            w.high[i] = stored[i];
    }
    append_cloud_point(w.writer, CloudPoint{stored[0], stored[1], stored[2], rgb[0], rgb[1],
                                            rgb[2], 0});
}

static void write_one(Writing& w, const ImportedPoint& point, size_t file, uint64_t cube)
{
    if (w.over || (w.spaced && !insert_cube(w.taken, cube)))
        return;
    if (w.limit > 0 && w.taken.count > w.limit) {
        w.over = true;
        return;
    }
    ++w.seen;
    // Keeps exactly `wanted` of `total` points, at even steps through the inputs.
    w.spread += w.wanted;
    if (w.spread < w.total)
        return;
    w.spread -= w.total;
    if (w.seen > w.total)
        return;
    double at[3];
    place_point(w.placement, point.x, point.y, point.z, at);
    const float stored[3] = {float(at[0]), float(at[1]), float(at[2])};
    unsigned char rgb[3];
    colour_point(point, w.plan, (*w.colours)[file], rgb);
    if (w.holding)
        w.held.push_back(HeldPoint{stored[0], stored[1], stored[2], rgb[0], rgb[1], rgb[2],
                                   point.classification == 2 ? held_ground_class
                                                             : (unsigned char)0});
    else
        append_point(w, stored, rgb);
}

// The points of a batch go through in order; their cubes' slots are fetched ahead, so that the
// set's memory is waited for once a batch rather than once a point.
static void write_batch(Writing& w)
{
    for (size_t i = 0; i < w.batched; ++i)
        write_one(w, w.batch[i], w.batch_files[i], w.batch_cubes[i]);
    w.batched = 0;
}

static void write_point(const ImportedPoint& point, size_t file, void* context)
{
    Writing& w = *static_cast<Writing*>(context);
    if (!w.spaced) {
        write_one(w, point, file, 0);
        return;
    }
    uint64_t cube = cube_of(w.grid, point.x, point.y, point.z);
    prefetch_cube(w.taken, cube);
    w.batch[w.batched] = point;
    w.batch_files[w.batched] = file;
    w.batch_cubes[w.batched] = cube;
    if (++w.batched == batch_size)
        write_batch(w);
}

// --drop-outliers and --place on the points held, then the writing of the ones kept.
static bool write_held(Writing& w, const ConvertOptions& options, ConvertReport& report,
                       std::string& error)
{
    if (options.drop_outliers)
        mark_outliers(w.held, report.outliers);
    if (options.place != PlaceTarget::none) {
        PlaceRequest request{options.place, options.fit_size, options.turn_given,
                             options.turn_degrees};
        if (!place_points(w.held, request, report.scene_placement, error))
            return false;
        double oriented = report.scene_placement.ground_y + w.placement.middle[1];
        report.ground_input = options.z_up ? -oriented : oriented;
    }
    for (const HeldPoint& p : w.held)
        if (!(p.flags & held_outlier)) {
            const float stored[3] = {p.x, p.y, p.z};
            const unsigned char rgb[3] = {p.red, p.green, p.blue};
            append_point(w, stored, rgb);
        }
    w.held = {};
    return true;
}

// --place takes only the middle off while the points are read, in double precision; it
// scales, turns and moves the held points itself.
static ConvertOptions holding_options(const ConvertOptions& options)
{
    ConvertOptions o = options;
    o.centre = true;
    o.fit_size = 0;
    o.turn_degrees = 0;
    return o;
}

// The input colour value that becomes 255.
static double colour_scale_for(const ImportSummary& summary)
{
    if (summary.small_values_are_bytes && summary.largest_colour <= 255)
        return 255;
    if (summary.colour_full_scale > 0)
        return summary.colour_full_scale;
    return summary.largest_colour <= 1.0 ? 1.0 : 255.0;
}

static std::string input_names(const std::vector<InputFile>& files)
{
    std::string names;
    for (size_t i = 0; i < files.size() && i < 4; ++i)
        names += (i ? ", " : "") + files[i].path;
    if (files.size() > 4)
        names += " and " + std::to_string(files.size() - 4) + " more";
    return names;
}

// Points are stored in single precision, whose steps grow with the distance from the origin;
// --centre subtracts the middle in double precision first.
static void note_far_coordinates(const std::vector<InputFile>& files, const double low[3],
                                 const double high[3], ConvertReport& report)
{
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::fmax(largest, std::fmax(std::fabs(low[i]), std::fabs(high[i])));
    if (largest < georeferenced_magnitude)
        return;
    float stored = float(largest);
    double step = double(std::nextafter(stored, INFINITY)) - double(stored);
    char text[400];
    std::snprintf(text, sizeof text,
                  "warning: %s %s coordinates as large as %.3f (georeferenced?), where "
                  "single-precision numbers are %g apart, so the points lose detail; "
                  "--centre moves the middle to the origin first and keeps it",
                  input_names(files).c_str(), files.size() > 1 ? "have" : "has", largest, step);
    report.notes.push_back(text);
}

// Which option left no point, when the inputs had some.
static std::string nothing_left(const ConvertOptions& options, const FilterCounts& c,
                                uint64_t points)
{
    std::string n = std::to_string(points);
    if (c.cropped == points)
        return "--crop " + options.crop_text + " leaves no point: all " + n +
               " lie outside the box, which is in the inputs' own coordinates (korvan-cloud "
               "info gives their bounds)";
    std::string inside = c.cropped ? " inside --crop" : "";
    if (options.class_list)
        return "--classes " + options.classes_text + " leaves no point: none of the " +
               std::to_string(points - c.cropped) + " points" + inside +
               " has one of those classes (korvan-cloud info lists the classes a LAS file "
               "holds; other formats have none)";
    return "no point is left: all " + std::to_string(points - c.cropped) + " points" + inside +
           " are noise (classes 7 and 18), which convert leaves out; --keep-noise keeps them";
}

// The first pass: counts, bounds and, for the colour modes that need them, the ranges.
static bool measure_inputs(std::vector<InputFile>& files, const ConvertOptions& options,
                           Measuring& m, ConvertReport& report, std::string& error)
{
    m.z_up = options.z_up;
    m.colour = options.colour;
    // The default mode takes the grey, or the ramp where a point has neither colour nor grey.
    m.by_intensity = options.colour == ColourMode::intensity || options.colour == ColourMode::rgb;
    m.by_height = options.colour == ColourMode::height || options.colour == ColourMode::rgb;
    ++report.passes;
    if (!read_inputs(files, options, true, "measuring", measure_point, &m, report.filtered, error))
        return false;
    for (const InputFile& f : files) {
        report.points_read += f.summary.points;
        report.points_skipped += f.summary.skipped;
        report.points_withheld += f.summary.withheld;
        report.points_invalid += f.summary.invalid;
        std::string warning = outside_bounds_warning(f.path, f.summary);
        if (!warning.empty())
            report.notes.push_back(warning);
        if (f.summary.points == 0) {
            error = f.path + ": no points were found in it" +
                    (f.summary.withheld ? " (the file flags all its points as withheld)"
                     : f.summary.invalid ? " (the file marks all its points as having no position)"
                     : f.summary.skipped ? " (none has a finite position)" : "");
            return false;
        }
    }
    if (m.count == 0) {
        error = nothing_left(options, report.filtered, report.points_read);
        return false;
    }
    return true;
}

// How each file's colour values map to bytes, and the ends of the intensity and height ramps.
static ColourPlan plan_colour(const ConvertOptions& options, const Measuring& m,
                              const std::vector<InputFile>& files,
                              std::vector<FileColour>& colours)
{
    for (const InputFile& f : files)
        colours.push_back(FileColour{colour_scale_for(f.summary)});
    ColourPlan plan;
    plan.mode = options.colour;
    plan.z_up = options.z_up;
    if (m.by_intensity)
        plan.intensity_varies = intensity_limits(m.intensity, m.lowest_intensity,
                                                 m.highest_intensity, plan.intensity_low,
                                                 plan.intensity_high);
    if (m.by_height) {
        plan.height_low = histogram_percentile(m.height, range_tail);
        plan.height_high = histogram_percentile(m.height, 1 - range_tail);
    }
    return plan;
}

// The thinning: a given spacing, or the one --even finds, then the even spread over what the
// spacing keeps. side gets the cube side (0: no spacing).
static bool plan_thinning(std::vector<InputFile>& files, const ConvertOptions& options,
                          const Measuring& m, Writing& w, double& side, ConvertReport& report,
                          std::string& error)
{
    w.total = m.count;
    side = options.spacing;
    if (options.even && options.max_points < m.count) {
        SpacingFound found;
        if (!find_even_spacing(files, options, m.low, m.high, options.max_points, found, error))
            return false;
        report.passes += found.passes;
        side = found.side;
        w.limit = w.total = options.max_points;
        reserve_cubes(w.taken, w.limit + 1);
    }
    if (side > 0) {
        if (!make_cube_grid(m.low, m.high, side, w.grid)) {
            char text[200];
            std::snprintf(text, sizeof text, "--spacing %g is too small for inputs %g wide: "
                          "the grid would have more cubes than can be numbered", side,
                          std::fmax(m.high[0] - m.low[0], std::fmax(m.high[1] - m.low[1],
                                                                    m.high[2] - m.low[2])));
            error = text;
            return false;
        }
        w.spaced = true;
        if (options.spacing > 0 && options.max_points > 0) {
            std::pair<CubeGrid, CubeSet> counting{w.grid, CubeSet{}};
            FilterCounts again;
            ++report.passes;
            if (!read_inputs(files, options, false, "counting cubes", count_cube, &counting,
                             again, error))
                return false;
            w.total = counting.second.count;
            reserve_cubes(w.taken, w.total);
        }
    }
    w.wanted = options.max_points > 0 && options.max_points < w.total ? options.max_points
                                                                      : w.total;
    return true;
}

// The last pass, into out's temporary file. --even's side leaves at most max_points nearly
// always; when it leaves more, a slightly larger one is tried. On failure nothing is left.
static bool write_output(std::vector<InputFile>& files, const ConvertOptions& options,
                         const Measuring& m, const std::string& out, Writing& w, double& side,
                         ConvertReport& report, std::string& error)
{
    bool ok = true;
    for (int attempt = 0;; ++attempt) {
        if (!open_cloud_writer(w.writer, out, error))
            return false;
        FilterCounts written;
        ++report.passes;
        ok = read_inputs(files, options, false, w.holding ? "holding" : "writing", write_point,
                         &w, written, error);
        write_batch(w);
        if (!ok || !w.over || attempt == 20)
            break;
        abandon_cloud_writer(w.writer);
        w.writer = CloudFileWriter{};
        side *= 1.01;
        make_cube_grid(m.low, m.high, side, w.grid);
        restart_writing(w);
    }
    if (ok && !w.over && w.holding)
        ok = write_held(w, options, report, error);
    if (ok && w.out_of_range) {
        error = input_names(files) + ": some points lie too far out for a cloud file's "
                "single-precision numbers (--fit can bring them in)";
        ok = false;
    }
    if (ok && w.over) {
        error = "--even could not find a spacing that leaves at most " +
                std::to_string(options.max_points) + " points";
        ok = false;
    }
    if (!ok)
        abandon_cloud_writer(w.writer);
    return ok;
}

bool convert_cloud(const std::vector<std::string>& inputs, const std::string& out,
                   const ConvertOptions& options, ConvertReport& report, std::string& error)
{
    report = ConvertReport{};
    std::vector<InputFile> files;
    for (const std::string& path : inputs)
        files.push_back(InputFile{path, 0, {}, {}});

    Measuring m;
    if (!measure_inputs(files, options, m, report, error))
        return false;
    std::vector<FileColour> colours;
    Writing w;
    w.colours = &colours;
    w.plan = plan_colour(options, m, files, colours);
    double side = 0;
    if (!plan_thinning(files, options, m, w, side, report, error))
        return false;
    bool placing = options.place != PlaceTarget::none;
    w.holding = placing || options.drop_outliers;
    if (!options.centre && !placing)
        note_far_coordinates(files, m.low, m.high, report);
    w.placement = plan_placement(placing ? holding_options(options) : options, m.low, m.high);
    if (!write_output(files, options, m, out, w, side, report, error))
        return false;

    report.spacing = w.spaced ? side : 0;
    report.points_written = w.writer.count;
    report.points_spaced_out = w.spaced ? m.count - w.seen : 0;
    for (const InputFile& f : files)
        if (!f.summary.note.empty())
            report.notes.insert(report.notes.begin(), "note: " + f.summary.note);
    report.colour_scale = colours[0].scale;
    report.intensity_points = w.plan.intensity_varies ? m.intensity.total : 0;
    report.intensity_low = w.plan.intensity_low;
    report.intensity_high = w.plan.intensity_high;
    for (int i = 0; i < 3; ++i) {
        report.low[i] = w.low[i];
        report.high[i] = w.high[i];
    }
    return finish_cloud_writer(w.writer, error);
}
