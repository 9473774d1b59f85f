// cloudio/formats/pcd_reader.cpp: a PCD reader (version 0.7 and older) for DATA ascii, binary and
// binary_compressed: x, y, z and a packed rgb/rgba or separate r, g, b; other fields are read past
// by their SIZE and COUNT.
#include "cloudio/formats/pcd_reader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <lzf.h>
#include <new>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"
#include "cloudio/core/text_fields.h"
#include "cloudio/core/typed_values.h"

// Reads a PCD file in three steps that read_pcd runs in order. read_header gathers the text header
// and finish_header works out the point count and where each field sits; find_layout then picks
// the fields for position, colour and intensity; and one of read_ascii, read_binary or
// read_compressed walks the points. The two binary forms share binary_point and differ in how they
// find a field's bytes. Points from the three forms leave through hand_over, which relies on the
// summary's coloured flag being set before reading starts.
enum class PcdData { ascii, binary, binary_compressed };

// The defaults stand for a field whose SIZE, TYPE or COUNT line is left out: one 4-byte float.
// finish_header fills offset and value after those lines have been read.
struct PcdField {
    std::string name;
    size_t size = 4;
    char type = 'F';
    size_t count = 1;
    size_t offset = 0;  // bytes into a binary record, or the first value's place on an ascii line
    size_t value = 0;   // the first value's place among an ascii line's values
};

struct PcdHeader {
    std::vector<PcdField> fields;
    uint64_t points = 0;
    bool have_points = false;
    uint64_t width = 0, height = 1;
    bool have_width = false;
    PcdData data = PcdData::ascii;
    size_t record_size = 0;   // bytes of one binary record
    size_t values = 0;        // values on one ascii line
    std::string version;
};

// Where each point part sits among the fields; -1 when absent.
struct PcdLayout {
    // Once find_layout has succeeded, x, y and z are set, red, green and blue are set together or
    // not at all, and packed is not set beside them.
    int x = -1, y = -1, z = -1, packed = -1, red = -1, green = -1, blue = -1, intensity = -1;
};

// Limits on the text header, so that a file that is not PCD text is turned down early; comments
// and blank lines count toward the number of lines too.
static const size_t header_line_limit = 1 << 16;
static const size_t header_line_count_limit = 10000;
static const size_t field_limit = 1000;
// Bounds one binary record, and also a single COUNT, so that size times count stays far from
// overflow in finish_header.
static const size_t record_size_limit = 1 << 20;
static const size_t data_line_limit = 1 << 20;
// LZF turns at most 3 bytes into 264, so no honest block decompresses to more than this many
// times its size.
static const uint64_t lzf_most_expansion = 88;

// The per-field words of a SIZE, TYPE or COUNT line, checked against the FIELDS line.
static bool field_words(const std::vector<std::string>& words, PcdHeader& header,
                        const std::string& here, std::string& error)
{
    // SIZE, TYPE and COUNT fill in fields that FIELDS created, so FIELDS has to come first; a
    // later FIELDS line starts over with the defaults.
    if (header.fields.empty()) {
        error = here + "\"" + words[0] + "\" comes before \"FIELDS\"";
        return false;
    }
    if (words.size() - 1 != header.fields.size()) {
        error = here + "\"" + words[0] + "\" gives " + std::to_string(words.size() - 1) +
                " values for " + std::to_string(header.fields.size()) + " fields";
        return false;
    }
    for (size_t i = 0; i < header.fields.size(); ++i) {
        PcdField& field = header.fields[i];
        const std::string& word = words[i + 1];
        uint64_t n = 0;
        if (words[0] == "TYPE") {
            if (word.size() != 1 || !std::strchr("IUF", word[0])) {
                error = here + "unknown field type \"" + word + "\" (I, U or F)";
                return false;
            }
            field.type = word[0];
        } else if (!parse_count(word, n) || (words[0] == "SIZE" && n != 1 && n != 2 && n != 4 &&
                                             n != 8) ||
                   (words[0] == "COUNT" && (n == 0 || n > record_size_limit))) {
            error = here + "\"" + word + "\" is not a " +
                    (words[0] == "SIZE" ? "field size (1, 2, 4 or 8)" : "field count");
            return false;
        } else if (words[0] == "SIZE") {
            field.size = size_t(n);
        } else {
            field.count = size_t(n);
        }
    }
    return true;
}

// After the DATA line: the point count (from WIDTH x HEIGHT when POINTS is missing) and where
// each field sits in a record.
static bool finish_header(const std::string& name, PcdHeader& header, std::string& error)
{
    if (header.fields.empty()) {
        error = name + ": the PCD header has no \"FIELDS\" line";
        return false;
    }
    // POINTS decides when it is given, and WIDTH x HEIGHT is not compared with it. A missing
    // HEIGHT counts as 1, so a file with WIDTH 500 alone has 500 points.
    if (!header.have_points) {
        if (!header.have_width) {
            error = name + ": the PCD header gives neither \"POINTS\" nor \"WIDTH\"";
            return false;
        }
        // Tests by division, since the product itself would wrap; the zero test guards the
        // division, and a HEIGHT of 0 then gives 0 points.
        if (header.height != 0 && header.width > UINT64_MAX / header.height) {
            error = name + ": the PCD header's WIDTH x HEIGHT is too large";
            return false;
        }
        header.points = header.width * header.height;
    }
    for (PcdField& field : header.fields) {
        // Running totals give each field its start: x, y and z of 4 bytes, then a 4-byte normal
        // with COUNT 3, put a following intensity at byte 24 and at value 6, counted from 0.
        field.offset = header.record_size;
        field.value = header.values;
        header.record_size += field.size * field.count;
        header.values += field.count;
        // Checked after each field, so the totals cannot wrap: one step adds at most 8 x 1048576
        // bytes.
        if (header.record_size > record_size_limit) {
            error = name + ": the PCD fields make a point of more than " +
                    std::to_string(record_size_limit) + " bytes";
            return false;
        }
    }
    return true;
}

// Reads lines until DATA, which must be the last header line because the points follow it
// directly. Apart from FIELDS having to precede SIZE, TYPE and COUNT, the other lines may come in
// a different order, and a repeated one replaces the earlier.
static bool read_header(ByteReader& reader, const std::string& name, PcdHeader& header,
                        std::string& error)
{
    std::string line;
    for (size_t n = 0;; ++n) {
        LineResult result = read_line(reader, line, header_line_limit);
        if (result == LineResult::end) {
            error = at_line(name, reader.line + 1) + "the PCD header ends without a \"DATA\" line";
            return false;
        }
        if (result == LineResult::too_long || n >= header_line_count_limit) {
            error = at_line(name, reader.line) + "the PCD header is not readable text";
            return false;
        }
        std::vector<std::string> words = split_fields(line, " \t\r");
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& keyword = words[0];
        std::string here = at_line(name, reader.line);
        uint64_t value = 0;
        if (keyword == "VERSION") {
            header.version = words.size() > 1 ? words[1] : "";
        } else if (keyword == "FIELDS" || keyword == "COLUMNS") {
            if (words.size() < 2 || words.size() - 1 > field_limit) {
                error = here + "expected \"FIELDS\" and 1 to " + std::to_string(field_limit) +
                        " field names";
                return false;
            }
            header.fields.assign(words.size() - 1, PcdField{});
            for (size_t i = 1; i < words.size(); ++i)
                header.fields[i - 1].name = words[i];
        } else if (keyword == "SIZE" || keyword == "TYPE" || keyword == "COUNT") {
            if (!field_words(words, header, here, error))
                return false;
        } else if (keyword == "WIDTH" || keyword == "HEIGHT" || keyword == "POINTS") {
            if (words.size() != 2 || !parse_count(words[1], value)) {
                error = here + "expected \"" + keyword + " NUMBER\"";
                return false;
            }
            if (keyword == "WIDTH")
                header.width = value, header.have_width = true;
            else if (keyword == "HEIGHT")
                header.height = value;
            else
                header.points = value, header.have_points = true;
        } else if (keyword == "VIEWPOINT") {
            // Where the sensor stood: not needed for the points themselves.
        } else if (keyword == "DATA") {
            if (words.size() == 2 && words[1] == "ascii")
                header.data = PcdData::ascii;
            else if (words.size() == 2 && words[1] == "binary")
                header.data = PcdData::binary;
            else if (words.size() == 2 && words[1] == "binary_compressed")
                header.data = PcdData::binary_compressed;
            else {
                error = here + "expected \"DATA ascii\", \"DATA binary\" or "
                               "\"DATA binary_compressed\"";
                return false;
            }
            // The reader now stands just after the DATA line, which is where the point readers go
            // on.
            break;
        } else {
            error = here + "unknown PCD header line \"" + keyword + "\"";
            return false;
        }
    }
    return finish_header(name, header, error);
}

static bool find_layout(const PcdHeader& header, const std::string& name, PcdLayout& layout,
                        std::string& error)
{
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& n = header.fields[i].name;
        int* slot = n == "x" ? &layout.x : n == "y" ? &layout.y : n == "z" ? &layout.z
                  : n == "rgb" || n == "rgba" ? &layout.packed
                  : n == "r" || n == "red" ? &layout.red
                  : n == "g" || n == "green" ? &layout.green
                  : n == "b" || n == "blue" ? &layout.blue
                  : n == "intensity" ? &layout.intensity : nullptr;
        // A field that is not recognised is passed over whatever its COUNT, and the first of two
        // fields for the same slot wins, so rgba after rgb is ignored.
        if (!slot || *slot >= 0)
            continue;
        // The readers take one value per slot, and read_compressed steps through a field by its
        // size alone, which holds for a COUNT of 1.
        if (header.fields[i].count != 1) {
            error = name + ": the field \"" + n + "\" has a COUNT of " +
                    std::to_string(header.fields[i].count) + "; it must hold one value";
            return false;
        }
        // Binary packed colour is read as 32 bits in one piece, so a narrower or wider field would
        // give the wrong bytes.
        if (slot == &layout.packed && header.fields[i].size != 4) {
            error = name + ": the field \"" + n + "\" must be 4 bytes (a packed 0x00RRGGBB)";
            return false;
        }
        *slot = int(i);
    }
    if (layout.x < 0 || layout.y < 0 || layout.z < 0) {
        error = name + ": the PCD fields have no x, y and z";
        return false;
    }
    bool any = layout.red >= 0 || layout.green >= 0 || layout.blue >= 0;
    bool all = layout.red >= 0 && layout.green >= 0 && layout.blue >= 0;
    if (any && !all) {
        error = name + ": the PCD fields have some of r, g and b but not all three";
        return false;
    }
    // Separate channels win over a packed colour, so later code can test packed first without
    // checking for both.
    if (all)
        layout.packed = -1;
    return true;
}

static NumberKind kind_of(const PcdField& field)
{
    return field.type == 'F' ? NumberKind::floating
         : field.type == 'U' ? NumberKind::unsigned_integer : NumberKind::signed_integer;
}

static double binary_value(const unsigned char* b, const PcdField& field)
{
    return typed_value(b, kind_of(field), field.size, false);
}

// Makes the point from the values of its fields and hands it over.
struct PointMaker {
    const PcdHeader& header;
    const PcdLayout& layout;
    const ImportCallbacks& callbacks;
    ImportSummary& summary;
};

static void hand_over(PointMaker& m, const double at[3], const double colour[3], bool coloured,
                      double intensity)
{
    // The point starts out white, and its colour is replaced if the file has colour. The channels
    // are passed on in the file's own units, to be read against summary.colour_full_scale.
    ImportedPoint point{at[0], at[1], at[2], 255, 255, 255, coloured};
    if (coloured) {
        point.red = colour[0];
        point.green = colour[1];
        point.blue = colour[2];
    }
    if (m.layout.intensity >= 0)
        point.intensity = intensity;
    deliver_point(point, m.callbacks, m.summary);
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, dropping the top byte:
// 0x00FF8000 gives 255, 128 and 0.
static void unpack(uint32_t bits, double colour[3])
{
    colour[0] = double(bits >> 16 & 0xFF);
    colour[1] = double(bits >> 8 & 0xFF);
    colour[2] = double(bits & 0xFF);
}

// A point from binary fields; field_at(i) gives the bytes of field i.
template <typename FieldBytes>
static void binary_point(PointMaker& m, FieldBytes field_at)
{
    const PcdLayout& l = m.layout;
    const std::vector<PcdField>& f = m.header.fields;
    double at[3] = {binary_value(field_at(l.x), f[size_t(l.x)]),
                    binary_value(field_at(l.y), f[size_t(l.y)]),
                    binary_value(field_at(l.z), f[size_t(l.z)])};
    double colour[3] = {0, 0, 0};
    // The four bytes are taken as they are whatever the field's TYPE, since a packed colour
    // declared as F is the same bit pattern in a float's place.
    if (l.packed >= 0)
        unpack(le_u32(field_at(l.packed)), colour);
    else if (l.red >= 0)
        for (int k = 0; k < 3; ++k) {
            int i = k == 0 ? l.red : k == 1 ? l.green : l.blue;
            colour[k] = binary_value(field_at(i), f[size_t(i)]);
        }
    double intensity = l.intensity >= 0 ? binary_value(field_at(l.intensity), f[size_t(l.intensity)])
                                        : 0;
    hand_over(m, at, colour, m.summary.coloured, intensity);
}

static bool read_ascii(ByteReader& reader, const std::string& name, PointMaker& m,
                       std::string& error)
{
    const PcdLayout& l = m.layout;
    const std::vector<PcdField>& f = m.header.fields;
    std::string line;
    for (uint64_t n = 0; n < m.header.points; ++n) {
        LineResult result;
        // Blank lines are passed over and do not count as points.
        do {
            result = read_line(reader, line, data_line_limit);
        } while (result == LineResult::line && line.find_first_not_of(" \t\r") == std::string::npos);
        std::string here = at_line(name, reader.line);
        if (result == LineResult::end) {
            error = at_line(name, reader.line + 1) + "the file ends after " + std::to_string(n) +
                    " of the " + std::to_string(m.header.points) +
                    " points that the header declares";
            return false;
        }
        if (result == LineResult::too_long) {
            error = here + "the line is too long";
            return false;
        }
        std::vector<std::string> words = split_fields(line, " \t\r");
        // With the word count checked here, the value places worked out in finish_header index
        // words without a further test.
        if (words.size() != m.header.values) {
            error = here + "expected " + std::to_string(m.header.values) + " values, found " +
                    std::to_string(words.size());
            return false;
        }
        double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // The order matters: values uses the same eight places, so 0 to 2 are the position that
        // hand_over takes, 3 is the packed colour, 4 to 6 are red, green and blue, and 7 is the
        // intensity. Absent fields stay 0.
        const int wanted[8] = {l.x, l.y, l.z, l.packed, l.red, l.green, l.blue, l.intensity};
        for (int k = 0; k < 8; ++k) {
            if (wanted[k] < 0)
                continue;
            const std::string& word = words[f[size_t(wanted[k])].value];
            if (!parse_number(word, values[k])) {
                error = here + "\"" + word + "\" is not a number";
                return false;
            }
        }
        double colour[3] = {values[4], values[5], values[6]};
        if (l.packed >= 0) {
            // A packed colour is written as the number its 32 bits make as a float or integer.
            uint32_t bits = 0;
            // For type F the number is turned back into a float and its bits are copied:
            // 2.3418052e-38 is the float with bits 0x00FF0000, pure red. A plain cast to an
            // integer would give 0 instead.
            if (f[size_t(l.packed)].type == 'F') {
                // No colour's bits make a float beyond float's range.
                float as_float = std::fabs(values[3]) <= FLT_MAX ? float(values[3]) : 0.0f;
                std::memcpy(&bits, &as_float, 4);
            } else if (values[3] >= -2147483648.0 && values[3] < 4294967296.0) {
                // Going through int64_t keeps negative values defined: -65536 becomes 0xFFFF0000,
                // which unpacks to red. A value outside the range leaves bits at 0, which is
                // black.
                bits = uint32_t(int64_t(values[3]));
            }
            unpack(bits, colour);
        }
        hand_over(m, values, colour, m.summary.coloured, values[7]);
        // Progress is reported at the first point and then once in 4096 points.
        if ((n & 0xFFF) == 0)
            report_progress(reader);
    }
    return true;
}

static bool read_binary(ByteReader& reader, const std::string& name, PointMaker& m,
                        std::string& error)
{
    // One buffer is reused for the whole file, so a point has to be delivered before the next
    // record is read over it.
    std::vector<unsigned char> record(m.header.record_size);
    const std::vector<PcdField>& f = m.header.fields;
    for (uint64_t n = 0; n < m.header.points; ++n) {
        uint64_t at = reader_offset(reader);
        if (!read_bytes(reader, record.data(), record.size())) {
            error = at_byte(name, at) + "the file ends inside point " + std::to_string(n + 1) +
                    " of the " + std::to_string(m.header.points) + " that the header declares";
            return false;
        }
        binary_point(m, [&](int i) { return record.data() + f[size_t(i)].offset; });
        if ((n & 0xFFF) == 0)
            report_progress(reader);
    }
    return true;
}

// The compressed block holds each field's values for all points, one field after the other, so
// it is decompressed whole before the points can be put together.
static bool read_compressed(ByteReader& reader, const std::string& name, PointMaker& m,
                            std::string& error)
{
    uint64_t at = reader_offset(reader);
    unsigned char sizes[8];
    if (!read_bytes(reader, sizes, 8)) {
        error = at_byte(name, at) + "the file ends before the compressed block's sizes";
        return false;
    }
    uint64_t packed_size = le_u32(sizes), unpacked_size = le_u32(sizes + 4);
    // The block's size is 32 bits, so its points are too.
    uint64_t points = std::min<uint64_t>(m.header.points, UINT32_MAX + uint64_t(1));
    // The capped count keeps the product within 2^52, as a record has at most 2^20 bytes; a count
    // that was capped makes at least 2^32 bytes, which the 32-bit size cannot equal, so it is
    // refused below.
    uint64_t expected = points * m.header.record_size;
    if (unpacked_size != expected) {
        error = at_byte(name, at + 4) + "the compressed block says it holds " +
                std::to_string(unpacked_size) + " bytes, but " +
                std::to_string(m.header.points) + " points of " +
                std::to_string(m.header.record_size) + " bytes make " + std::to_string(expected);
        return false;
    }
    // A record has at least one byte, so this means no points; returning here keeps empty buffers
    // from the decompressor.
    if (expected == 0)
        return true;
    // Checked before memory is set aside for the result: a block of 1000 bytes can make at most
    // 88000, so a claim of 100000 is refused.
    if (unpacked_size > packed_size * lzf_most_expansion) {
        error = at_byte(name, at) + "a compressed block of " + std::to_string(packed_size) +
                " bytes cannot hold " + std::to_string(unpacked_size) + " bytes";
        return false;
    }
    std::vector<unsigned char> packed, unpacked;
    try {
        // Grows with what the file really holds, whatever its sizes claim.
        const size_t piece = 1 << 20;
        while (packed.size() < packed_size) {
            size_t take = size_t(std::min<uint64_t>(piece, packed_size - packed.size()));
            size_t old = packed.size();
            packed.resize(old + take);
            if (!read_bytes(reader, packed.data() + old, take)) {
                error = at_byte(name, at + 8) + "the file ends inside the compressed block of " +
                        std::to_string(packed_size) + " bytes";
                return false;
            }
        }
        unpacked.resize(size_t(unpacked_size));
    } catch (const std::bad_alloc&) {
        error = name + ": the compressed block does not fit in memory";
        return false;
    }
    // lzf_decompress gives the number of bytes it made, or 0 when it fails, so the one comparison
    // catches both damaged data and a short result. The casts lose nothing, as both sizes were
    // read from 32 bits.
    unsigned int made = lzf_decompress(packed.data(), unsigned(packed_size), unpacked.data(),
                                       unsigned(unpacked_size));
    if (made != unpacked_size) {
        error = at_byte(name, at + 8) + "the compressed block is damaged (it does not "
                "decompress to the " + std::to_string(unpacked_size) + " bytes it declares)";
        return false;
    }
    const std::vector<PcdField>& f = m.header.fields;
    for (uint64_t n = 0; n < m.header.points; ++n)
        binary_point(m, [&](int i) {
            // A field begins after the values of the fields before it for the whole cloud. With
            // 100 points and four 4-byte fields, the third has offset 8 and starts at byte 800, so
            // its value for n = 5 is at 820.
            const PcdField& field = f[size_t(i)];
            return unpacked.data() + field.offset * m.header.points + n * field.size;
        });
    return true;
}

static const char* data_name(PcdData data)
{
    return data == PcdData::ascii ? "ascii" : data == PcdData::binary ? "binary"
                                                                      : "binary_compressed";
}

bool read_pcd(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    summary = ImportSummary{};
    summary.format = ImportFormat::pcd;
    PcdHeader header;
    if (!read_header(reader, name, header, error))
        return false;
    PcdLayout layout;
    if (!find_layout(header, name, layout, error))
        return false;
    summary.version = "PCD " + (header.version.empty() ? std::string("(no version)")
                                                       : header.version) +
                      ", DATA " + data_name(header.data);
    summary.coloured = layout.packed >= 0 || layout.red >= 0;
    summary.grey_from_intensity = !summary.coloured && layout.intensity >= 0;
    // The scale comes from the red field's type and size; packed channels are single bytes, hence
    // 255, a value also set when there is no colour.
    if (layout.red >= 0) {
        const PcdField& red = header.fields[size_t(layout.red)];
        summary.colour_full_scale = full_colour_of(kind_of(red), red.size);
    } else {
        summary.colour_full_scale = 255.0;
    }
    summary.colour_fields = layout.packed >= 0 ? header.fields[size_t(layout.packed)].name +
                                                     " (packed)"
                            : layout.red >= 0 ? "r, g and b"
                            : summary.grey_from_intensity ? "none; grey from intensity" : "none";
    PointMaker maker{header, layout, callbacks, summary};
    bool ok = header.data == PcdData::ascii    ? read_ascii(reader, name, maker, error)
              : header.data == PcdData::binary ? read_binary(reader, name, maker, error)
                                               : read_compressed(reader, name, maker, error);
    // A read error looks like an early end to the readers, so their message about missing points
    // is replaced.
    if (!ok && reader.failed)
        error = name + ": the file could not be read to its end";
    return ok;
}
