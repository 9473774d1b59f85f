// cloudio/formats/ply_reader.cpp: a streaming PLY reader. Elements before the vertices are read past
// strictly; reading stops after the vertices; nothing is allocated from the counts a file
// declares.
#include "cloudio/formats/ply_reader.h"

#include <cmath>
#include <cstring>

#include "cloudio/core/reader_support.h"
#include "cloudio/core/text_fields.h"
#include "cloudio/core/typed_values.h"

// Reads a PLY file as a stream and passes its vertices on one point at a time. read_ply has the
// header parsed into a list of elements, and find_layout turns the property names of the vertex
// element into indexes. Each item is then decoded by ascii_item or binary_item into a vector with
// one double per property, and hand_over picks the point's fields out of it by those indexes. The
// data carries no markers between elements, so items must be consumed in header order and in full,
// or everything after them would be read out of step.
enum class PlyType { int8, uint8, int16, uint16, int32, uint32, float32, float64 };
enum class PlyEncoding { ascii, little_endian, big_endian };

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::float32;
    bool is_list = false;
    PlyType count_type = PlyType::uint8;
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// The order of elements is the order of their data in the file. Pointers into this vector are held
// while the data is read, so it must not change once read_header has returned.
struct PlyHeader {
    PlyEncoding encoding = PlyEncoding::ascii;
    std::vector<PlyElement> elements;
};

// Where each point field sits among the vertex element's properties; -1 when absent.
struct VertexLayout {
    // These are signed so that -1 can mean absent; test a field before casting it to size_t. After
    // find_layout succeeds, x, y and z are present, and red, green and blue are either all present
    // or all absent.
    int x = -1, y = -1, z = -1, red = -1, green = -1, blue = -1, intensity = -1;
};

// The limits bound memory by what is really in the file. With at most 1000 properties per element,
// the vector of values for one item stays under 8000 bytes of doubles, whatever counts are
// declared.
static const size_t header_line_limit = 4096;
static const size_t header_line_count_limit = 100000;
static const size_t property_limit = 1000;
static const size_t data_line_limit = 1 << 20;

// Old and sized names share one type, so "uchar" and "uint8" are read alike. The match is exact,
// including case, and type is left untouched when the word is unknown.
static bool type_from_name(const std::string& word, PlyType& type)
{
    static const struct {
        const char* name;
        PlyType type;
    } names[] = {
        {"char", PlyType::int8},     {"int8", PlyType::int8},       {"uchar", PlyType::uint8},
        {"uint8", PlyType::uint8},   {"short", PlyType::int16},     {"int16", PlyType::int16},
        {"ushort", PlyType::uint16}, {"uint16", PlyType::uint16},   {"int", PlyType::int32},
        {"int32", PlyType::int32},   {"uint", PlyType::uint32},     {"uint32", PlyType::uint32},
        {"float", PlyType::float32}, {"float32", PlyType::float32}, {"double", PlyType::float64},
        {"float64", PlyType::float64},
    };
    for (const auto& entry : names)
        if (word == entry.name) {
            type = entry.type;
            return true;
        }
    return false;
}

// The default covers float64. No size exceeds 8, which the buffer in binary_value relies on.
static size_t type_size(PlyType type)
{
    switch (type) {
    case PlyType::int8: case PlyType::uint8: return 1;
    case PlyType::int16: case PlyType::uint16: return 2;
    case PlyType::int32: case PlyType::uint32: case PlyType::float32: return 4;
    default: return 8;
    }
}

// Used to refuse a floating count type in the header, so a binary list length is a whole number
// without a further check.
static bool is_integer_type(PlyType type)
{
    return type != PlyType::float32 && type != PlyType::float64;
}

static NumberKind kind_of(PlyType type)
{
    switch (type) {
    case PlyType::int8: case PlyType::int16: case PlyType::int32:
        return NumberKind::signed_integer;
    case PlyType::float32: case PlyType::float64: return NumberKind::floating;
    default: return NumberKind::unsigned_integer;
    }
}

// A "property" line, for the element last declared.
static bool read_property(const std::vector<std::string>& words, const std::string& here,
                          PlyHeader& header, std::string& error)
{
    if (header.elements.empty()) {
        error = here + "a property comes before any element";
        return false;
    }
    PlyElement& element = header.elements.back();
    // Checked before the push, so an element never holds more than property_limit entries.
    if (element.properties.size() >= property_limit) {
        error = here + "too many properties";
        return false;
    }
    PlyProperty property;
    bool ok;
    // The size test comes first because a bare "property" line has no words[1]. A list line such
    // as "property list uchar int vertex_indices" has five words, a plain one such as "property
    // float x" has three.
    if (words.size() >= 2 && words[1] == "list") {
        property.is_list = true;
        // The word count is tested first, so the short-circuit keeps words[2] and words[3] from
        // being read on a short line.
        ok = words.size() == 5 && type_from_name(words[2], property.count_type) &&
             is_integer_type(property.count_type) &&
             type_from_name(words[3], property.type);
        if (ok)
            property.name = words[4];
    } else {
        ok = words.size() == 3 && type_from_name(words[1], property.type);
        if (ok)
            property.name = words[2];
    }
    if (!ok) {
        error = here + "expected \"property TYPE NAME\" or \"property list COUNT_TYPE "
                       "TYPE NAME\" with PLY types";
        return false;
    }
    element.properties.push_back(property);
    return true;
}

// Stops right after the "end_header" line, which leaves the reader at the first byte of data.
// Lines are judged one by one, and header is only complete when this returns true.
static bool read_header(ByteReader& reader, const std::string& name, PlyHeader& header,
                        std::string& error)
{
    std::string line;
    bool have_format = false;
    for (size_t n = 0;; ++n) {
        LineResult result = read_line(reader, line, header_line_limit);
        if (result == LineResult::end) {
            // The line after the last one read is named, since that is where more header was
            // expected.
            error = at_line(name, reader.line + 1) + "the PLY header ends without \"end_header\"";
            return false;
        }
        if (result == LineResult::too_long || n >= header_line_count_limit) {
            error = at_line(name, reader.line) + "the PLY header is not readable text";
            return false;
        }
        std::vector<std::string> words = split_fields(line, " \t");
        // The first line is tested before blank lines and comments are skipped, so nothing may
        // come ahead of "ply".
        if (n == 0) {
            if (words.size() != 1 || words[0] != "ply") {
                error = at_line(name, 1) + "not a PLY file (it does not start with \"ply\")";
                return false;
            }
            continue;
        }
        // The test for an empty line must stay first, as words[0] does not exist there.
        if (words.empty() || words[0] == "comment" || words[0] == "obj_info")
            continue;
        const std::string& keyword = words[0];
        std::string here = at_line(name, reader.line);
        if (keyword == "end_header")
            break;
        if (keyword == "format") {
            if (words.size() != 3 || words[2] != "1.0") {
                error = here + "expected \"format ENCODING 1.0\"";
                return false;
            }
            if (words[1] == "ascii")
                header.encoding = PlyEncoding::ascii;
            else if (words[1] == "binary_little_endian")
                header.encoding = PlyEncoding::little_endian;
            else if (words[1] == "binary_big_endian")
                header.encoding = PlyEncoding::big_endian;
            else {
                error = here + "unknown PLY encoding \"" + words[1] + "\"";
                return false;
            }
            have_format = true;
        } else if (keyword == "element") {
            PlyElement element;
            if (words.size() != 3 || !parse_count(words[2], element.count)) {
                error = here + "expected \"element NAME COUNT\"";
                return false;
            }
            element.name = words[1];
            header.elements.push_back(element);
        } else if (keyword == "property") {
            if (!read_property(words, here, header, error))
                return false;
        } else {
            error = here + "unknown PLY header line \"" + keyword + "\"";
            return false;
        }
    }
    // Without this check a header lacking its format line would pass as ascii, the default
    // encoding, and binary data would be parsed as text.
    if (!have_format) {
        error = name + ": the PLY header has no \"format\" line";
        return false;
    }
    return true;
}

// The index of a property in the element is also its index in the values of each item, so with x,
// y, z, red, green, blue in that order red becomes 3. Unknown names are passed over but keep their
// place. If two properties fill the same slot, the later one wins.
static bool find_layout(const PlyElement& vertex, const std::string& name, VertexLayout& layout,
                        std::string& error)
{
    for (size_t i = 0; i < vertex.properties.size(); ++i) {
        const PlyProperty& p = vertex.properties[i];
        int* slot = p.name == "x" ? &layout.x : p.name == "y" ? &layout.y
                  : p.name == "z" ? &layout.z
                  : p.name == "red" || p.name == "diffuse_red" ? &layout.red
                  : p.name == "green" || p.name == "diffuse_green" ? &layout.green
                  : p.name == "blue" || p.name == "diffuse_blue" ? &layout.blue
                  : p.name == "intensity" ? &layout.intensity : nullptr;
        if (!slot)
            continue;
        // The item readers store 0 for a list, so a list accepted here would silently give a
        // coordinate or colour of 0.
        if (p.is_list) {
            error = name + ": the vertex property \"" + p.name + "\" is a list, not a number";
            return false;
        }
        *slot = int(i);
    }
    if (layout.x < 0 || layout.y < 0 || layout.z < 0) {
        error = name + ": the vertices have no x, y and z properties";
        return false;
    }
    // Requiring all three or none lets the rest of the code test layout.red alone to know whether
    // points are coloured.
    bool any_colour = layout.red >= 0 || layout.green >= 0 || layout.blue >= 0;
    bool all_colour = layout.red >= 0 && layout.green >= 0 && layout.blue >= 0;
    if (any_colour && !all_colour) {
        error = name + ": the vertices have some of red, green and blue but not all three";
        return false;
    }
    return true;
}

// Bundles what the item readers need for one element. It holds references only, so everything it
// names must outlive it. The error string decides where a message ends up: read_ply passes its
// caller's, look_past_vertices a local one.
struct ElementReading {
    ByteReader& reader;
    const std::string& name;
    const PlyHeader& header;
    const PlyElement& element;
    std::string& error;
};

// Reads one binary value; false, with the message, when the file ends first.
static bool binary_value(ElementReading& r, PlyType type, uint64_t item, double& value)
{
    unsigned char bytes[8];
    // Taken before the read, so the message points at the start of the value that was cut short.
    uint64_t offset = reader_offset(r.reader);
    if (!read_bytes(r.reader, bytes, type_size(type))) {
        r.error = at_byte(r.name, offset) + "the file ends inside " + r.element.name + " " +
                  std::to_string(item + 1) + " of the " + std::to_string(r.element.count) +
                  " that the header declares";
        return false;
    }
    // A double holds every PLY integer exactly, since they have at most 32 bits, so one value type
    // serves all properties.
    value = typed_value(bytes, kind_of(type), type_size(type),
                        r.header.encoding == PlyEncoding::big_endian);
    return true;
}

// Reads the properties of one binary item into values (lists are read past).
static bool binary_item(ElementReading& r, uint64_t item, std::vector<double>& values)
{
    // The caller must size values to the number of properties. An item with a list has no fixed
    // size, so it is walked value by value.
    for (size_t p = 0; p < r.element.properties.size(); ++p) {
        const PlyProperty& property = r.element.properties[p];
        if (!property.is_list) {
            if (!binary_value(r, property.type, item, values[p]))
                return false;
            continue;
        }
        double count = 0;
        uint64_t offset = reader_offset(r.reader);
        if (!binary_value(r, property.count_type, item, count))
            return false;
        // A signed count type can hold this: a char count with all bits set is -1.
        if (count < 0) {
            r.error = at_byte(r.name, offset) + "a list has a negative length";
            return false;
        }
        // The length is not checked against the file beforehand. Nothing is stored for it, and a
        // length beyond the data ends when binary_value meets the end of the file.
        for (double k = 0; k < count; ++k) {
            double ignored;
            if (!binary_value(r, property.type, item, ignored))
                return false;
        }
        values[p] = 0;
    }
    return true;
}

// Reads one ascii item, a line of numbers, into values (lists are read past).
static bool ascii_item(ElementReading& r, uint64_t item, std::vector<double>& values,
                       std::string& line)
{
    LineResult result;
    // Lines that are empty or hold only spaces and tabs do not count as items.
    do {
        result = read_line(r.reader, line, data_line_limit);
    } while (result == LineResult::line && line.find_first_not_of(" \t") == std::string::npos);
    std::string here = at_line(r.name, r.reader.line);
    if (result == LineResult::end) {
        // Here item is the number of items already finished, so it is printed without the + 1 used
        // where a single item is named.
        r.error = at_line(r.name, r.reader.line + 1) + "the file ends after " +
                  std::to_string(item) + " of the " + std::to_string(r.element.count) + " " +
                  r.element.name + " lines that the header declares";
        return false;
    }
    if (result == LineResult::too_long) {
        r.error = here + "the line is too long";
        return false;
    }
    std::vector<std::string> fields = split_fields(line, " \t");
    size_t next = 0;
    // Consumes one field. It moves next on only after success, so on failure fields[next] is still
    // the field to blame.
    auto take = [&](double& value) {
        if (next >= fields.size()) {
            r.error = here + "too few values for " + r.element.name + " " +
                      std::to_string(item + 1);
            return false;
        }
        if (!parse_number(fields[next], value)) {
            r.error = here + "\"" + fields[next] + "\" is not a number";
            return false;
        }
        ++next;
        return true;
    };
    for (size_t p = 0; p < r.element.properties.size(); ++p) {
        const PlyProperty& property = r.element.properties[p];
        if (!take(values[p]))
            return false;
        if (!property.is_list)
            continue;
        double count = values[p];
        // Written as !(count >= 0) so that a NaN is refused as well. The upper bound is coarse: on
        // the line "3 0 1 2", with four fields, a length of 5 would fail here, while a length of 4
        // would pass and then fail in take with too few values.
        if (!(count >= 0) || count != std::floor(count) || count > double(fields.size())) {
            // take has already moved past the length, so its text is at next - 1.
            r.error = here + "a list length of \"" + fields[next - 1] + "\" does not fit the line";
            return false;
        }
        for (double k = 0; k < count; ++k) {
            double ignored;
            if (!take(ignored))
                return false;
        }
        // Replaces the length that take stored, so a list leaves 0 in its slot as it does in
        // binary_item.
        values[p] = 0;
    }
    // Each field must be accounted for; a surplus means that the line and the header disagree
    // about the layout.
    if (next != fields.size()) {
        r.error = here + "more values than the header declares for " + r.element.name;
        return false;
    }
    return true;
}

static void hand_over(const std::vector<double>& values, const VertexLayout& layout,
                      const ImportCallbacks& callbacks, ImportSummary& summary)
{
    // The three 255s only fill the places before the coloured flag; both branches below overwrite
    // them. Without colours the point gets full scale in all channels, which is white, so
    // summary.colour_full_scale must be set before the first call.
    ImportedPoint point{values[size_t(layout.x)], values[size_t(layout.y)],
                        values[size_t(layout.z)], 255, 255, 255, layout.red >= 0};
    if (point.coloured) {
        point.red = values[size_t(layout.red)];
        point.green = values[size_t(layout.green)];
        point.blue = values[size_t(layout.blue)];
    } else {
        point.red = point.green = point.blue = summary.colour_full_scale;
    }
    if (layout.intensity >= 0)
        point.intensity = values[size_t(layout.intensity)];
    deliver_point(point, callbacks, summary);
}

// The elements after the vertices are not needed. Only the first item after them is read, to
// note a file whose later elements do not match their header (as mesh tools sometimes write).
static void look_past_vertices(ByteReader& reader, const std::string& name,
                               const PlyHeader& header, const PlyElement& vertex,
                               std::string& line, ImportSummary& summary)
{
    const PlyElement* next = nullptr;
    // Stepping on from &vertex works because vertex refers to an entry inside header.elements,
    // whose storage is contiguous. If it is the last entry, the loop does not run. Elements with a
    // count of 0 have no data and are passed over.
    for (const PlyElement* e = &vertex + 1; e < header.elements.data() + header.elements.size();
         ++e)
        if (e->count > 0) {
            next = e;
            break;
        }
    if (!next)
        return;
    // A local string keeps a failure here out of the caller's error: it becomes a note, and the
    // import still succeeds.
    std::string problem;
    ElementReading r{reader, name, header, *next, problem};
    std::vector<double> values(next->properties.size());
    bool ok = header.encoding == PlyEncoding::ascii ? ascii_item(r, 0, values, line)
                                                    : binary_item(r, 0, values);
    if (!ok)
        summary.note = problem + "; what follows the vertices does not match the header, but "
                                 "it is not needed, so the points were read all the same";
}

// Points go out while the file is being read, so a false result can follow points already
// delivered. A vertex element with a count of 0 succeeds without any.
bool read_ply(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    // Clears what an earlier import may have left, as the summary is filled in step by step from
    // here on.
    summary = ImportSummary{};
    summary.format = ImportFormat::ply;
    PlyHeader header;
    if (!read_header(reader, name, header, error))
        return false;
    // The first element named "vertex" is used. The pointer goes into header.elements.
    const PlyElement* vertex = nullptr;
    for (const PlyElement& element : header.elements)
        if (element.name == "vertex" && !vertex)
            vertex = &element;
    if (!vertex) {
        error = name + ": the PLY header declares no \"vertex\" element";
        return false;
    }
    VertexLayout layout;
    if (!find_layout(*vertex, name, layout, error))
        return false;
    summary.coloured = layout.red >= 0;
    summary.grey_from_intensity = !summary.coloured && layout.intensity >= 0;
    if (summary.coloured) {
        // The scale comes from the declared type, not from the values seen, so it is known before
        // the first point is delivered.
        PlyType red = vertex->properties[size_t(layout.red)].type;
        summary.colour_full_scale = full_colour_of(kind_of(red), type_size(red));
    } else {
        summary.colour_full_scale = 255.0;
    }

    // Indexed by the enum's value, so the order must match PlyEncoding: ascii is 0, little_endian
    // 1, big_endian 2.
    static const char* encodings[] = {"ascii", "binary_little_endian", "binary_big_endian"};
    summary.version = std::string("PLY ") + encodings[int(header.encoding)];
    summary.colour_fields = summary.coloured ? vertex->properties[size_t(layout.red)].name +
                                                   ", " +
                                                   vertex->properties[size_t(layout.green)].name +
                                                   " and " +
                                                   vertex->properties[size_t(layout.blue)].name
                            : summary.grey_from_intensity ? "none; grey from intensity"
                                                          : "none";

    std::string line;
    for (const PlyElement& element : header.elements) {
        ElementReading r{reader, name, header, element, error};
        // Sized by the properties, not by the count, and reused for each item of the element.
        std::vector<double> values(element.properties.size());
        // Compared by address rather than name, so the items match the element that layout was
        // built for.
        bool is_vertex = &element == vertex;
        for (uint64_t item = 0; item < element.count; ++item) {
            bool ok = header.encoding == PlyEncoding::ascii ? ascii_item(r, item, values, line)
                                                            : binary_item(r, item, values);
            if (!ok) {
                // A failed read also looks like an early end of the file to the item readers, so
                // their message is replaced by the real cause.
                if (reader.failed)
                    error = name + ": the file could not be read to its end";
                return false;
            }
            if (is_vertex)
                hand_over(values, layout, callbacks, summary);
            // True for items 0, 4096, 8192 and so on, which keeps reporting rare next to the work
            // of reading. It also runs for elements ahead of the vertices.
            if ((item & 0xFFF) == 0)
                report_progress(reader);
        }
        if (is_vertex) {
            // Called once all vertices are delivered, with the reader at the first byte after
            // them. The break then leaves the rest of the file unread.
            look_past_vertices(reader, name, header, *vertex, line, summary);
            break;
        }
    }
    return true;
}
