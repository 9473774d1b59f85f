// cloudio/core/las_header.cpp: the LAS public header, the variable-length records and the point record
// layouts of formats 0 to 10, shared by the LAS and LAZ readers.
#include "cloudio/core/las_header.h"

#include <cmath>
#include <cstring>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"

// Takes a LAS or LAZ stream from its first byte to its first point, then decodes single point
// records. read_las_header fills LasHeader and leaves the reader at the header's end, where
// read_las_records continues up to point_offset. start_las_points turns the checked header into a
// LasPointLayout and fills the format part of the summary. deliver_las_record needs that layout
// and adds to the same summary for each record. The first three return false with a message naming
// the byte offset of the trouble.
static const size_t header_size_10 = 227;   // versions 1.0 to 1.2
static const size_t header_size_14 = 375;
static const size_t vlr_header_size = 54;
static const int compressed_bits = 0xC0;     // LASzip marks the point format byte with these

// The bytes each point format needs before any extra bytes, and where its colour starts (0 when
// it has none).
struct PointFormat {
    size_t core_size;
    size_t colour_at;
};

// Indexed by the point format number, so the order is fixed and start_las_points must check the
// range first. Format 3, for example, is 34 bytes long with its colour at bytes 28 to 33.
static const PointFormat point_formats[] = {
    {20, 0},  {28, 0},  {26, 20}, {34, 28}, {57, 0},  {63, 28},
    {30, 0},  {36, 30}, {38, 30}, {59, 0},  {67, 30},
};

// Works on bytes already in memory; got says how many of them came from the file. Fields are
// filled in before they are checked, so header is only meaningful when this returns true.
static bool parse_header(const unsigned char* h, size_t got, const std::string& name,
                         LasHeader& header, std::string& error)
{
    if (got < header_size_10) {
        error = at_byte(name, got) + "the file ends inside the LAS header (" +
                std::to_string(header_size_10) + " bytes)";
        return false;
    }
    header.major = h[24];
    header.minor = h[25];
    if (header.major != 1 || header.minor > 4) {
        error = at_byte(name, 24) + "LAS version " + std::to_string(header.major) + "." +
                std::to_string(header.minor) + " is not one korvan-cloud reads (1.0 to 1.4)";
        return false;
    }
    header.header_size = le_u16(h + 94);
    header.point_offset = le_u32(h + 96);
    header.vlr_count = le_u32(h + 100);
    header.format_byte = h[104];
    // Clears the two top bits: a format byte of 131 (0x83) gives format 3 and compressed true.
    header.format = header.format_byte & ~compressed_bits;
    header.compressed = (header.format_byte & compressed_bits) != 0;
    header.record_length = le_u16(h + 105);
    header.point_count = le_u32(h + 107);
    // Scales and offsets are stored as x, y, z triples, but the bounds alternate high and low for
    // each axis, hence the stride of 16.
    for (int i = 0; i < 3; ++i) {
        header.scale[i] = le_f64(h + 131 + 8 * i);
        header.offset[i] = le_f64(h + 155 + 8 * i);
        header.high[i] = le_f64(h + 179 + 16 * i);
        header.low[i] = le_f64(h + 187 + 16 * i);
    }
    // The least size depends on the version. Passing this check also guarantees that header_size
    // is not below the bytes read, which the subtraction in read_las_header relies on.
    size_t wanted = header.minor >= 4 ? header_size_14 : header_size_10;
    if (header.header_size < wanted) {
        error = at_byte(name, 94) + "the header size " + std::to_string(header.header_size) +
                " is too small for LAS 1." + std::to_string(header.minor) + " (" +
                std::to_string(wanted) + " bytes)";
        return false;
    }
    if (header.minor >= 4) {
        if (got < header_size_14) {
            error = at_byte(name, got) + "the file ends inside the LAS 1.4 header";
            return false;
        }
        header.first_evlr = le_u64(h + 235);
        // LAS 1.4 has a 64-bit count beside the older 32-bit one. The wide one wins, unless it is
        // 0 while the old field holds a number; then the old one stays.
        uint64_t count = le_u64(h + 247);
        if (count != 0 || header.point_count == 0)
            header.point_count = count;
    }
    // Keeps the distance from the header's end to the points from being negative, which
    // read_las_records needs for its unsigned arithmetic.
    if (header.point_offset < header.header_size) {
        error = at_byte(name, 96) + "the points are said to start at byte " +
                std::to_string(header.point_offset) + ", inside the " +
                std::to_string(header.header_size) + "-byte header";
        return false;
    }
    // A scale of 0 would collapse an axis to one value, and a non-finite scale or offset would
    // spoil every coordinate. Negative scales pass, so later code must take the magnitude where it
    // needs a step size.
    for (int i = 0; i < 3; ++i)
        if (!(std::isfinite(header.scale[i]) && header.scale[i] != 0 &&
              std::isfinite(header.offset[i]))) {
            error = at_byte(name, 131 + 8 * i) + "the " + "xyz"[i] +
                    " scale or offset is 0 or not a finite number";
            return false;
        }
    return true;
}

// Reads in two stages, because the version bytes inside the first 227 bytes decide whether the
// header goes on to 375. A longer header is accepted and its remainder skipped, so on success the
// reader stands at header_size.
bool read_las_header(ByteReader& reader, const std::string& name, LasHeader& header,
                     std::string& error)
{
    unsigned char h[header_size_14] = {};
    size_t got = 0;
    // Going byte by byte leaves got at the exact length of a file that is too short, which the
    // messages report as the place where it ends.
    while (got < header_size_10 && read_bytes(reader, h + got, 1))
        ++got;
    // Tested before the length, so a short file of another kind is called not LAS, while a cut-off
    // LAS file gets the message about its header.
    if (got < 4 || std::memcmp(h, "LASF", 4) != 0) {
        error = name + ": byte offset 0: not a LAS file (it does not start with \"LASF\")";
        return false;
    }
    if (got == header_size_10 && h[24] == 1 && h[25] >= 4)
        while (got < header_size_14 && read_bytes(reader, h + got, 1))
            ++got;
    if (!parse_header(h, got, name, header, error))
        return false;
    // The rest of a longer header.
    if (!skip_bytes(reader, header.header_size - got)) {
        error = at_byte(name, reader_offset(reader)) + "the file ends inside the " +
                std::to_string(header.header_size) + "-byte LAS header";
        return false;
    }
    return true;
}

// Expects the reader where read_las_header left it. Only the first LASzip record is kept; the
// others are skipped. On success the reader stands at the first byte of the point data.
bool read_las_records(ByteReader& reader, const std::string& name, const LasHeader& header,
                      LaszipRecord& laszip, std::string& error)
{
    for (uint32_t n = 0; n < header.vlr_count; ++n) {
        uint64_t at = reader_offset(reader);
        // Offsets are 64-bit, so adding to them cannot wrap near the top of the 32-bit
        // point_offset. With points at byte 400 and a record due at 375, the 54-byte record header
        // would end at 429, so the loop stops.
        if (at + vlr_header_size > header.point_offset)
            break;  // fewer records than counted: the point data offset is what matters
        unsigned char v[vlr_header_size];
        if (!read_bytes(reader, v, sizeof v)) {
            error = at_byte(name, at) + "the file ends inside variable-length record " +
                    std::to_string(n + 1);
            return false;
        }
        // The field is 16 bytes and need not end in a zero; the 17th byte makes strcmp stop inside
        // the array.
        char user[17] = {};
        std::memcpy(user, v + 2, 16);
        bool is_laszip = std::strcmp(user, "laszip encoded") == 0 && le_u16(v + 18) == 22204;
        uint16_t length = le_u16(v + 20);
        // A record that starts before the points but whose payload reaches into them is an error,
        // unlike the missing record above, since its length cannot be right.
        if (at + vlr_header_size + length > header.point_offset) {
            error = at_byte(name, at) + "variable-length record " + std::to_string(n + 1) +
                    " runs past the start of the points (byte " +
                    std::to_string(header.point_offset) + ")";
            return false;
        }
        bool kept = is_laszip && !laszip.found;
        if (kept) {
            laszip.found = true;
            laszip.at = at + vlr_header_size;
            laszip.payload.resize(length);
        }
        bool ok = kept ? read_bytes(reader, laszip.payload.data(), length)
                       : skip_bytes(reader, length);
        if (!ok) {
            error = at_byte(name, at + vlr_header_size) + "the file ends inside "
                    "variable-length record " + std::to_string(n + 1);
            return false;
        }
    }
    // The checks in the loop keep the offset at or below point_offset, so this difference cannot
    // wrap. Any gap between the last record and the points is skipped.
    uint64_t at = reader_offset(reader);
    if (!skip_bytes(reader, header.point_offset - at)) {
        error = at_byte(name, reader_offset(reader)) + "the file ends before the points, which "
                "the header says start at byte " + std::to_string(header.point_offset);
        return false;
    }
    return true;
}

// Needs a header that read_las_header accepted. The layout and summary are touched only after the
// format and record length have passed.
bool start_las_points(const LasHeader& header, const char* version_prefix, LasPointLayout& layout,
                      ImportSummary& summary, std::string& error, const std::string& name)
{
    if (header.format > 10) {
        error = at_byte(name, 104) + "point format " + std::to_string(header.format) +
                " is not one korvan-cloud reads (0 to 10)";
        return false;
    }
    const PointFormat& format = point_formats[header.format];
    // Longer records are fine: the surplus is extra bytes, which deliver_las_record does not read.
    // Shorter ones would make it read past the record's end.
    if (header.record_length < format.core_size) {
        error = at_byte(name, 105) + "the point record length " +
                std::to_string(header.record_length) + " is too short for point format " +
                std::to_string(header.format) + " (" + std::to_string(format.core_size) +
                " bytes)";
        return false;
    }
    layout.format = header.format;
    layout.core_size = format.core_size;
    layout.colour_at = format.colour_at;
    // The withheld flag: bit 7 of the classification in formats 0 to 5, bit 2 of the
    // classification flags in formats 6 to 10.
    layout.withheld_mask = header.format >= 6 ? 0x04 : 0x80;
    for (int i = 0; i < 3; ++i) {
        layout.scale[i] = header.scale[i];
        layout.offset[i] = header.offset[i];
    }
    // Bounds of all zeros, reversed or not finite are ones the writer did not fill in.
    bool given = false, usable = true;
    for (int i = 0; i < 3; ++i) {
        given = given || header.low[i] != 0 || header.high[i] != 0;
        usable = usable && std::isfinite(header.low[i]) && std::isfinite(header.high[i]) &&
                 header.low[i] <= header.high[i];
    }
    // The bounds are tested only for compressed files, and only when the header holds usable ones.
    layout.check_bounds = header.compressed && given && usable;
    // The reach starts as the header's bounds and grows with points outside them. The tested
    // limits are one step wider, so a stored high of 10 with a scale of 0.01 tolerates points up
    // to 10.01; fabs keeps a negative scale from narrowing them.
    for (int i = 0; i < 3; ++i) {
        summary.header_low[i] = summary.reach_low[i] = header.low[i];
        summary.header_high[i] = summary.reach_high[i] = header.high[i];
        layout.low[i] = header.low[i] - std::fabs(header.scale[i]);
        layout.high[i] = header.high[i] + std::fabs(header.scale[i]);
    }
    summary.version = std::string(version_prefix) + " " + std::to_string(header.major) + "." +
                      std::to_string(header.minor) + ", point format " +
                      std::to_string(header.format);
    // Set even for formats without colour, because their points are handed over with a grey made
    // from the 16-bit intensity, which has the same full scale.
    summary.coloured = true;
    summary.colour_full_scale = 65535;
    summary.small_values_are_bytes = true;
    summary.grey_from_intensity = format.colour_at == 0;
    summary.colour_fields = format.colour_at ? "red, green and blue (16 bits each)"
                                             : "none; grey from intensity";
    return true;
}

// The record must hold at least the layout's core_size bytes. Each call ends in one of three ways:
// counted as withheld, counted as skipped by deliver_point, or handed over.
void deliver_las_record(const unsigned char* record, const LasPointLayout& layout,
                        const ImportCallbacks& callbacks, ImportSummary& summary)
{
    // Comes first, so withheld points affect neither the bounds count nor the largest colour. Byte
    // 15 holds the flag in both format families, only at a different bit.
    if (record[15] & layout.withheld_mask) {
        ++summary.withheld;
        return;
    }
    ImportedPoint point;
    // Coordinates are stored as integer steps: 1234 with a scale of 0.01 and an offset of 500000
    // becomes 500012.34. The arithmetic is in double, which holds every 32-bit integer exactly.
    point.x = le_i32(record) * layout.scale[0] + layout.offset[0];
    point.y = le_i32(record + 4) * layout.scale[1] + layout.offset[1];
    point.z = le_i32(record + 8) * layout.scale[2] + layout.offset[2];
    if (layout.check_bounds &&
        (point.x < layout.low[0] || point.x > layout.high[0] || point.y < layout.low[1] ||
         point.y > layout.high[1] || point.z < layout.low[2] || point.z > layout.high[2])) {
        // The point is only counted and the reach widened; it is still delivered below.
        ++summary.outside_bounds;
        const double at[3] = {point.x, point.y, point.z};
        for (int i = 0; i < 3; ++i) {
            summary.reach_low[i] = std::fmin(summary.reach_low[i], at[i]);
            summary.reach_high[i] = std::fmax(summary.reach_high[i], at[i]);
        }
    }
    point.coloured = true;
    point.intensity = le_u16(record + 12);
    // Formats 0 to 5 keep the class in the low five bits, beside the flags.
    point.classification = layout.format >= 6 ? record[16] : record[15] & 0x1F;
    // An offset of 0 can stand for no colour because every record starts with its x coordinate.
    if (layout.colour_at) {
        point.red = le_u16(record + layout.colour_at);
        point.green = le_u16(record + layout.colour_at + 2);
        point.blue = le_u16(record + layout.colour_at + 4);
    } else {
        point.red = point.green = point.blue = le_u16(record + 12);
        point.grey = true;
    }
    deliver_point(point, callbacks, summary);
}
