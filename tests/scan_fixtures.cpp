// tests/scan_fixtures.cpp: LAS and PCD writers that set every byte by hand.
#include "scan_fixtures.h"

#include <algorithm>
#include <cstring>
#include <lzf.h>

// Builds LAS and PCD files in memory as byte strings, for tests that need exact control over the
// content. Everything binary goes through put, which writes at an offset and grows the string when
// needed; put_at and append are typed ways into it. make_las builds its records first, since the
// header must state where the points begin, and then adds points and any extended record. make_pcd
// writes a text header and then the same points as text, point by point in binary, or field by
// field in one LZF block.
static void put(std::string& out, size_t at, const void* value, size_t n)
{
    if (out.size() < at + n)
        out.resize(at + n, '\0');
    std::memcpy(&out[at], value, n);  // the tests run on little-endian machines
}

// The type named at the call decides how many bytes are written: put_at<uint16_t> writes two
// whatever the argument's own type.
template <typename T>
static void put_at(std::string& out, size_t at, T value)
{
    put(out, at, &value, sizeof value);
}

// Writes at the current end, so the order of the append calls is the order of the fields in the
// file.
template <typename T>
static void append(std::string& out, T value)
{
    put(out, out.size(), &value, sizeof value);
}

// Bytes in a point record before any extra bytes, indexed by point format. The lookup is
// unchecked, so a layout's format must be 0 to 10.
static const size_t las_core_size[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
// Where red starts in a point record, with green and blue after it. Zero means that the format has
// no colour, which is unambiguous because offset 0 holds x.
static const size_t las_colour_at[] = {0, 0, 20, 28, 0, 28, 0, 30, 30, 0, 30};

// The header before the body takes 54 bytes, or 60 in the extended form, where the length has
// eight bytes instead of two. In the short form the body must stay below 65536 bytes, or the
// stored length wraps.
static std::string las_record(const char* user, uint16_t id, const std::string& body,
                              bool extended)
{
    std::string record;
    append<uint16_t>(record, 0);
    // Zero-filled, so a short name is padded; a name of 16 characters fills the field without a
    // terminator.
    char name[16] = {};
    std::memcpy(name, user, std::min(std::strlen(user), sizeof name));
    put(record, 2, name, 16);
    append<uint16_t>(record, id);
    if (extended)
        append<uint64_t>(record, body.size());
    else
        append<uint16_t>(record, uint16_t(body.size()));
    record += std::string(32, 'd');  // description
    return record + body;
}

std::string make_las(const LasLayout& layout, const std::vector<LasPoint>& points,
                     const std::vector<uint8_t>& classes)
{
    size_t header_size = layout.minor >= 4 ? 375 : layout.minor == 3 ? 235 : 227;
    std::string records;
    uint32_t record_count = 0;
    if (layout.user_record) {
        records += las_record("korvan test", 1, "some bytes to read past", false);
        ++record_count;
    }
    if (layout.laszip_record) {
        // The body is filler, not a real LASzip description: its first two bytes read as the
        // number 0x0202, or 514.
        records += las_record("laszip encoded", 22204, std::string(34, '\x02'), false);
        ++record_count;
    }
    size_t point_size = las_core_size[layout.format] + layout.extra_bytes;

    std::string las(header_size, '\0');
    put(las, 0, "LASF", 4);
    las[24] = 1;
    las[25] = char(layout.minor);
    put(las, 26, "korvan tests", 12);
    put_at<uint16_t>(las, 94, uint16_t(header_size));
    // With the defaults the points begin at 227 + 54 + 23 = 304: the header, the user record's own
    // header and its 23-byte text.
    put_at<uint32_t>(las, 96, uint32_t(header_size + records.size()));
    put_at<uint32_t>(las, 100, record_count);
    las[104] = char(layout.format | (layout.compressed_bit ? 0x80 : 0));
    put_at<uint16_t>(las, 105, uint16_t(point_size));
    // In LAS 1.4 this count may stay 0, which leaves the 64-bit one at offset 247 as the sole
    // source.
    if (layout.minor < 4 || layout.legacy_count)
        put_at<uint32_t>(las, 107, uint32_t(points.size()));
    for (int i = 0; i < 3; ++i) {
        // The three scales lie at 131, 139 and 147, the offsets at 155, 163 and 171. The header's
        // bounds, from 179 on, are left at zero.
        put_at<double>(las, 131 + 8 * size_t(i), layout.scale[i]);
        put_at<double>(las, 155 + 8 * size_t(i), layout.offset[i]);
    }
    if (layout.minor >= 4) {
        put_at<uint32_t>(las, 243, layout.extended_record ? 1 : 0);
        put_at<uint64_t>(las, 247, points.size());
    }
    las += records;
    for (size_t n = 0; n < points.size(); ++n) {
        const LasPoint& p = points[n];
        // Starts as zeros, so fields that are not set below, such as the GPS time, read as 0.
        std::string record(point_size, '\0');
        put_at<int32_t>(record, 0, p.x);
        put_at<int32_t>(record, 4, p.y);
        put_at<int32_t>(record, 8, p.z);
        put_at<uint16_t>(record, 12, p.intensity);
        record[14] = 0x11;  // first of one return
        if (p.withheld)
            record[15] = char(layout.format >= 6 ? 0x04 : 0x80);
        // classes may be shorter than points; the points beyond its end keep class 0.
        if (n < classes.size()) {
            // Up to format 5 the class shares byte 15 with the flags, so it is masked to five bits
            // and merged: class 2 on a withheld point gives 0x82. From format 6 on it has a byte
            // of its own.
            if (layout.format >= 6)
                record[16] = char(classes[n]);
            else
                record[15] = char(record[15] | (classes[n] & 0x1F));
        }
        if (size_t at = las_colour_at[layout.format]) {
            put_at<uint16_t>(record, at, p.red);
            put_at<uint16_t>(record, at + 2, p.green);
            put_at<uint16_t>(record, at + 4, p.blue);
        }
        for (size_t k = las_core_size[layout.format]; k < point_size; ++k)
            record[k] = char(0xEE);
        las += record;
    }
    // Has to follow the points, because the size reached here is the start of the record that the
    // header must give at offset 235.
    if (layout.extended_record) {
        put_at<uint64_t>(las, 235, las.size());
        las += las_record("korvan test", 2, std::string(300, 'e'), true);
    }
    return las;
}

// Red is the highest of the three bytes: (4, 5, 6) becomes 0x040506, or 263430. The top byte stays
// 0.
static uint32_t packed_bits(const PcdPoint& p)
{
    return uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
}

std::string make_pcd(PcdData data, PcdColour colour, const std::vector<PcdPoint>& points)
{
    // The extra field has a count of 2, so it is one entry in each header line but two values in
    // each point.
    std::string fields = "x y z extra", sizes = "4 4 4 8", types = "F F F F", counts = "1 1 1 2";
    if (colour == PcdColour::packed_float || colour == PcdColour::packed_uint) {
        fields += " rgb";
        sizes += " 4";
        types += colour == PcdColour::packed_float ? " F" : " U";
        counts += " 1";
    } else if (colour == PcdColour::separate) {
        fields += " r g b";
        sizes += " 1 1 1";
        types += " U U U";
        counts += " 1 1 1";
    }
    fields += " label";
    sizes += " 2";
    types += " U";
    counts += " 1";
    const char* data_name = data == PcdData::ascii    ? "ascii"
                            : data == PcdData::binary ? "binary"
                                                      : "binary_compressed";
    std::string pcd = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS " + fields +
                      "\nSIZE " + sizes + "\nTYPE " + types + "\nCOUNT " + counts + "\nWIDTH " +
                      std::to_string(points.size()) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\n" +
                      "POINTS " + std::to_string(points.size()) + "\nDATA " + data_name + "\n";
    if (data == PcdData::ascii) {
        for (const PcdPoint& p : points) {
            char line[300];
            // Nine significant digits are enough for a float to come back with exactly the same
            // bits.
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g 1.5 -2.5", p.x, p.y, p.z);
            pcd += line;
            uint32_t bits = packed_bits(p);
            float as_float;
            // Reinterprets the packed colour's bits as a float, as PCD's rgb field does. With the
            // top byte 0 this is a tiny finite number, so it can be printed and read back.
            std::memcpy(&as_float, &bits, 4);
            if (colour == PcdColour::packed_float)
                std::snprintf(line, sizeof line, " %.9g", double(as_float));
            else if (colour == PcdColour::packed_uint)
                std::snprintf(line, sizeof line, " %u", bits);
            else if (colour == PcdColour::separate)
                std::snprintf(line, sizeof line, " %d %d %d", p.red, p.green, p.blue);
            else
                line[0] = '\0';
            pcd += line;
            pcd += " 7\n";
        }
        return pcd;
    }
    // Both packed forms store the same four bytes in binary; they differ in the header's TYPE
    // line.
    bool packed_colour = colour == PcdColour::packed_float || colour == PcdColour::packed_uint;
    if (data == PcdData::binary) {
        for (const PcdPoint& p : points) {
            append<float>(pcd, p.x);
            append<float>(pcd, p.y);
            append<float>(pcd, p.z);
            append<double>(pcd, 1.5);
            append<double>(pcd, -2.5);
            if (packed_colour)
                append<uint32_t>(pcd, packed_bits(p));
            else if (colour == PcdColour::separate)
                pcd += std::string{char(p.red), char(p.green), char(p.blue)};
            append<uint16_t>(pcd, 7);
        }
        return pcd;
    }
    // binary_compressed holds each field's values for all points, one field after the other.
    std::string block;
    for (const PcdPoint& p : points)
        append<float>(block, p.x);
    for (const PcdPoint& p : points)
        append<float>(block, p.y);
    for (const PcdPoint& p : points)
        append<float>(block, p.z);
    for (size_t i = 0; i < points.size(); ++i) {
        append<double>(block, 1.5);
        append<double>(block, -2.5);
    }
    for (const PcdPoint& p : points)
        if (packed_colour)
            append<uint32_t>(block, packed_bits(p));
    if (colour == PcdColour::separate) {
        for (const PcdPoint& p : points)
            block += char(p.red);
        for (const PcdPoint& p : points)
            block += char(p.green);
        for (const PcdPoint& p : points)
            block += char(p.blue);
    }
    for (size_t i = 0; i < points.size(); ++i)
        append<uint16_t>(block, 7);
    // LZF adds a control byte to each run of literals, so a small block can grow; the spare room
    // allows for that.
    std::string packed(block.size() + 64, '\0');
    unsigned made = lzf_compress(block.data(), unsigned(block.size()), &packed[0],
                                 unsigned(packed.size()));
    packed.resize(made);
    // The compressed size comes first, then the uncompressed one, which puts the LZF data 8 bytes
    // after the DATA line.
    append<uint32_t>(pcd, uint32_t(packed.size()));
    append<uint32_t>(pcd, uint32_t(block.size()));
    return pcd + packed;
}
