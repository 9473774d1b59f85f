// cloudio/info/cloud_info.cpp: reads a cloud file whole and reports on its header and points.
#include "cloudio/info/cloud_info.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "assets/cloud_file.h"
#include "cloudio/cloud_import.h"
#include "cloudio/info/scan_info.h"
#include "system/file_system.h"

// Loads a whole cloud file into memory and prints its header, bounds, colour range and verdict, or
// sends the path to the scan report when its content is a scan format. describe_files is the entry
// for a list: it picks the report for each path through is_scan, joins the bounds of the readable
// scans and returns the highest code. For a cloud, the bytes are read first, then checked by
// is_valid_cloud, and only then bound and walked point by point. Reading problems go to errors,
// while an invalid cloud is part of the normal report on out.
static bool read_whole(const std::string& path, ByteBuffer& bytes, std::string& why)
{
    if (path_kind(path) == PathKind::folder) {
        why = path + " is a folder, not a file";
        return false;
    }
    std::FILE* file = open_file(path, "rb");
    if (!file) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char chunk[1 << 16];
    size_t got;
    bool too_large = false;
    // Growing the buffer can throw for a huge file. It is caught here so that control still
    // reaches fclose and the caller gets a message instead of an exception.
    try {
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
    } catch (const std::bad_alloc&) {
        too_large = true;
    }
    // The error flag belongs to the open stream, so it has to be read before fclose.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (too_large) {
        why = "cannot read " + path + ": it does not fit in memory";
        return false;
    }
    if (failed) {
        why = "cannot read " + path + ": the system reported a read error";
        return false;
    }
    return true;
}

// Words the reason for a buffer that is_valid_cloud has refused. The checks run from the outside
// in: a header must fit before it is read, and its offset must lie within the file before the room
// behind it is worked out.
static std::string invalid_reason(const ByteBuffer& bytes)
{
    if (bytes.size() < cloud_header_size)
        return "the file is " + std::to_string(bytes.size()) +
               " bytes long, too short for the 16-byte header";
    CloudHeader header = read_cloud_header(bytes);
    if (header.points > bytes.size())
        return "the points are said to start at byte " + std::to_string(header.points) +
               ", past the end of the file (" + std::to_string(bytes.size()) + " bytes)";
    // The check above keeps this subtraction from wrapping round. The division rounds down, so a
    // point that is cut off at the end does not count as room.
    uint64_t room = (bytes.size() - header.points) / cloud_point_size;
    return "the header announces " + std::to_string(header.count) + " points from byte " +
           std::to_string(header.points) + ", but the file has room for only " +
           std::to_string(room);
}

// Walks the points once for both ranges. Points with a non-finite coordinate are left out of the
// bounds and counted for the warning, but their colours still enter the colour range.
static void describe_points(const PointCloud& cloud, std::FILE* out)
{
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    // The ranges start inverted, so the first point replaces both ends: a red of 40 gives 40 to
    // 40.
    int colour_low[3] = {255, 255, 255}, colour_high[3] = {0, 0, 0};
    uint64_t finite = 0, not_finite = 0;
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint p = cloud_point(cloud, i);
        const double at[3] = {p.x, p.y, p.z};
        const int colour[3] = {p.red, p.green, p.blue};
        for (int k = 0; k < 3; ++k) {
            colour_low[k] = colour[k] < colour_low[k] ? colour[k] : colour_low[k];
            colour_high[k] = colour[k] > colour_high[k] ? colour[k] : colour_high[k];
        }
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) {
            ++not_finite;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // The first finite point sets both ends whatever its value. Without that, the initial
            // zeros would stay in the bounds of a cloud lying wholly between 5 and 9.
            if (finite == 0 || at[k] < low[k])
                low[k] = at[k];
            if (finite == 0 || at[k] > high[k])
                high[k] = at[k];
        }
        ++finite;
    }
    if (finite > 0) {
        std::fprintf(out, "bounds:  x %g to %g, y %g to %g, z %g to %g\n", low[0], high[0],
                     low[1], high[1], low[2], high[2]);
        std::fprintf(out, "size:    %g x %g x %g\n", high[0] - low[0], high[1] - low[1],
                     high[2] - low[2]);
    } else {
        std::fprintf(out, "bounds:  none (no points with a finite position)\n");
    }
    // An empty cloud would otherwise print the inverted start values, 255 to 0.
    if (cloud.count > 0)
        std::fprintf(out, "colours: red %d to %d, green %d to %d, blue %d to %d\n",
                     colour_low[0], colour_high[0], colour_low[1], colour_high[1],
                     colour_low[2], colour_high[2]);
    if (not_finite > 0)
        std::fprintf(out, "warning: %llu points have a position that is not a finite number\n",
                     (unsigned long long)not_finite);
}

int describe_cloud_file(const std::string& path, std::FILE* out, std::FILE* errors)
{
    ByteBuffer bytes;
    std::string why;
    if (!read_whole(path, bytes, why)) {
        std::fprintf(errors, "korvan-cloud: %s\n", why.c_str());
        return info_unreadable;
    }
    std::fprintf(out, "file:    %s (%zu bytes)\n", path.c_str(), bytes.size());
    // Printed before the validity check, so that a refused file still shows what its header
    // claims.
    if (bytes.size() >= cloud_header_size) {
        CloudHeader header = read_cloud_header(bytes);
        std::fprintf(out, "points:  %u\noffset:  %u\n", header.count, header.points);
    }
    if (!is_valid_cloud(bytes)) {
        std::fprintf(out, "valid:   no, %s\n", invalid_reason(bytes).c_str());
        return info_invalid;
    }
    // Reached only after is_valid_cloud has accepted the bytes; describe_points relies on that
    // when it reads header.count points.
    PointCloud cloud = bind_cloud(bytes);
    describe_points(cloud, out);
    CloudHeader header = read_cloud_header(bytes);
    // Widened to 64 bits before multiplying, because a large 32-bit count times the point size
    // could overflow. Trailing bytes earn a note but leave the cloud valid.
    uint64_t used = uint64_t(header.points) + uint64_t(header.count) * cloud_point_size;
    if (used < bytes.size())
        std::fprintf(out, "note:    %llu bytes after the last point are not used\n",
                     (unsigned long long)(bytes.size() - used));
    std::fprintf(out, "valid:   yes\n");
    return info_valid;
}

// Decides which report a path gets. A folder or a file that cannot be opened gives false on
// purpose: describe_cloud_file then meets the same problem and prints the message for it.
static bool is_scan(const std::string& path)
{
    // The ending is compared exactly, so "a.bin" is taken as a cloud without a look at its
    // content, while "a.BIN" goes through detect_format.
    bool cloud_name = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bin") == 0;
    if (cloud_name || path_kind(path) != PathKind::file)
        return false;
    std::FILE* file = open_file(path, "rb");
    if (!file)
        return false;
    ImportFormat format = detect_format(file);
    std::fclose(file);
    return format != ImportFormat::binary;
}

int describe_any_file(const std::string& path, std::FILE* out, std::FILE* errors)
{
    return is_scan(path) ? describe_scan_file(path, out, errors)
                         : describe_cloud_file(path, out, errors);
}

int describe_files(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors)
{
    // A single path gets its report alone, without the joined section, which would only repeat its
    // bounds.
    if (paths.size() == 1)
        return describe_any_file(paths[0], out, errors);
    int worst = info_valid;
    ScanBounds all;
    size_t scans = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            std::fprintf(out, "\n");
        int code;
        if (is_scan(paths[i])) {
            ScanBounds one;
            code = describe_scan_file(paths[i], out, errors, &one);
            // Only scans read to the end enter the joined bounds; a failed one still counts
            // towards the returned code.
            if (code == info_valid) {
                join_bounds(all, one);
                ++scans;
            }
        } else {
            code = describe_cloud_file(paths[i], out, errors);
        }
        // Works because the codes rise with severity: valid 0, invalid 1, unreadable 2. Results of
        // 0, 2 and 1 return 2.
        worst = code > worst ? code : worst;
    }
    if (scans > 0) {
        std::fprintf(out, "\nall %zu scans together: %llu points\n", scans,
                     (unsigned long long)all.count);
        if (all.count > 0) {
            std::fprintf(out, "bounds:  x %.15g to %.15g, y %.15g to %.15g, z %.15g to %.15g\n",
                         all.low[0], all.high[0], all.low[1], all.high[1], all.low[2],
                         all.high[2]);
            std::fprintf(out, "size:    %.12g x %.12g x %.12g\n", all.high[0] - all.low[0],
                         all.high[1] - all.low[1], all.high[2] - all.low[2]);
        }
    }
    return worst;
}
