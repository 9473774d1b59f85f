// cloudio/convert/input_pass.cpp: the reading loop over the inputs, the filters and the progress bar.
#include "cloudio/convert/input_pass.h"

#include <cmath>
#include <cstdio>

#include "cloudio/core/las_classes.h"
#include "system/file_system.h"

// Runs one pass over the input files in order, handing each point that the filters keep to the
// caller's visitor. read_inputs puts this state on its stack and passes it as the context of
// import_file's callbacks, take_point and draw_progress. The first pass must come before the
// others, since it stores the file sizes behind the progress bar and the summaries that later
// passes are checked against.
struct PassState {
    const ConvertOptions* options;
    KeptPointVisitor visit;
    void* context;
    FilterCounts* counts;
    size_t file = 0;
    // The progress bar over the whole pass.
    bool shown = false;
    uint64_t total_bytes = 1, bytes_before = 0;
    int last_percent = -1;
    const char* label = "";
};

// Adds each point to exactly one counter. The crop comes first, so a noise point outside the box
// counts as cropped, not as noise.
bool point_passes(const ImportedPoint& p, const ConvertOptions& options, FilterCounts& counts)
{
    const CropBox& box = options.crop;
    // Written as a negated inside test, so a NaN in a compared coordinate leaves the point out.
    if (box.on && !(p.x >= box.low[0] && p.x <= box.high[0] && p.y >= box.low[1] &&
                    p.y <= box.high[1] &&
                    (!box.with_z || (p.z >= box.low[2] && p.z <= box.high[2])))) {
        ++counts.cropped;
        return false;
    }
    // A class list replaces the noise rule: listing class 7 keeps its points even without
    // keep_noise.
    if (options.class_list) {
        // The range test must come first, as the class indexes a table of 256 entries.
        if (p.classification < 0 || p.classification > 255 ||
            !options.kept_classes[p.classification]) {
            ++counts.unlisted;
            return false;
        }
    } else if (!options.keep_noise && is_noise_class(p.classification)) {
        ++counts.noise;
        return false;
    }
    ++counts.kept;
    return true;
}

static void take_point(const ImportedPoint& point, void* context)
{
    PassState& s = *static_cast<PassState*>(context);
    if (point_passes(point, *s.options, *s.counts))
        s.visit(point, s.file, s.context);
}

static void draw_progress(uint64_t bytes_read, void* context)
{
    PassState& s = *static_cast<PassState*>(context);
    if (!s.shown)
        return;
    double done = double(s.bytes_before + bytes_read) / double(s.total_bytes);
    // With 300 bytes in earlier files, 150 in this one and 600 in total, this gives 75, and 22 of
    // the 30 cells are filled. The cap holds the bar at 100 if more bytes are reported than the
    // sizes promised.
    int percent = int(std::fmin(done, 1.0) * 100.0);
    if (percent == s.last_percent)
        return;
    s.last_percent = percent;
    const int width = 30;
    int filled = percent * width / 100;
    std::fprintf(stderr, "\r%-22s [%.*s%.*s] %3d%%", s.label, filled,
                 "##############################", width - filled,
                 "..............................", percent);
    // Ends the bar's line; the test against last_percent keeps a repeated 100 from adding another
    // newline.
    if (percent == 100)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool read_inputs(std::vector<InputFile>& files, const ConvertOptions& options, bool first_pass,
                 const char* label, KeptPointVisitor visit, void* context, FilterCounts& counts,
                 std::string& error)
{
    // Each pass counts afresh, so running several doesn't add up the same points.
    counts = FilterCounts{};
    PassState s{&options, visit, context, &counts};
    s.shown = options.progress;
    s.label = label;
    if (first_pass) {
        for (InputFile& f : files) {
            PathKind kind = path_kind(f.path);
            if (kind == PathKind::missing)
                continue;  // opening it gives the message
            if (kind != PathKind::file || !regular_file_size(f.path, f.bytes)) {
                error = f.path + " is not a regular file (convert reads its input more than once)";
                return false;
            }
        }
    }
    s.total_bytes = 0;
    for (const InputFile& f : files)
        s.total_bytes += f.bytes;
    // Avoids dividing by zero in draw_progress when no file has any bytes.
    if (s.total_bytes == 0)
        s.total_bytes = 1;
    bool ok = true;
    for (s.file = 0; s.file < files.size() && ok; ++s.file) {
        InputFile& f = files[s.file];
        // The measuring pass is always followed by another over the same inputs: with one input
        // file, its decoders may start on that pass while this one ends.
        f.ahead.same_file_next = first_pass && files.size() == 1;
        ImportSummary summary;
        ok = import_file(f.path, {take_point, draw_progress, &s, &f.ahead}, summary, error);
        f.ahead.same_file_next = false;
        // Later passes leave the stored summary alone, as it is what they are compared with.
        if (ok && first_pass)
            f.summary = summary;
        // Bounds and totals measured earlier would no longer fit a file whose point count differs.
        if (ok && !first_pass && summary.points != f.summary.points) {
            error = f.path + ": the file changed while it was being read";
            ok = false;
        }
        s.bytes_before += f.bytes;
    }
    if (!ok)
        for (InputFile& f : files)
            f.ahead.ring.reset();   // no pass follows a failed one
    // Ends a half-drawn bar, so that what is printed next starts on its own line.
    if (!ok && s.shown && s.last_percent >= 0 && s.last_percent < 100)
        std::fputc('\n', stderr);
    if (ok) {
        // Brings the bar to 100 even if the last report fell short; it draws nothing if 100 was
        // already shown.
        s.bytes_before = s.total_bytes;
        draw_progress(0, &s);
    }
    return ok;
}
