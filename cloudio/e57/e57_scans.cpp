// cloudio/e57/e57_scans.cpp: turns the /data3D elements into scan descriptions, checking every
// number the decoder will rely on.
#include "cloudio/e57/e57_scans.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cloudio/core/reader_support.h"

// Turns the parsed XML tree into E57Scan records: where a scan's points lie, how many there are,
// how their fields are packed, and its pose and limits. read_e57_scans walks the children of
// data3D and gives read_scan a ScanContext holding the file, the tree, the current scan's number
// and the caller's error string. The prototype is flattened depth first by read_fields and
// read_field, which call one another, so the fields vector follows document order. A failed check
// writes its message through fail and returns false, which the callers pass straight up.
static const size_t field_limit = 1024;

struct ScanContext {
    const E57File* e57;
    const E57Xml* xml;
    std::string scan;   // "scan N" for messages
    std::string* error;
};

static bool fail(const ScanContext& c, const E57Element& element, const std::string& message)
{
    *c.error = at_byte(c.e57->name, element.at) + c.scan + ": " + message;
    return false;
}

static std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// strtoll stops at the first character it cannot use, so the number is accepted when that is the
// end of the text: "12" passes, "12.0" and "12 m" do not. value is left as it was on failure.
static bool parse_integer(const std::string& text, int64_t& value)
{
    std::string t = trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || errno != 0)
        return false;
    value = v;
    return true;
}

// Accepts fractions and exponents but refuses infinities and NaN, whether spelled out or reached
// by overflow as with 1e999. Unlike parse_integer it may change value even when it fails.
static bool parse_real(const std::string& text, double& value)
{
    std::string t = trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// The value of an Integer or Float element (empty means 0, as E57 has it).
static bool element_number(const ScanContext& c, const E57Element& element, double& value)
{
    value = 0;
    if (trimmed(element.text).empty())
        return true;
    if (parse_real(element.text, value))
        return true;
    return fail(c, element, element.name + " \"" + trimmed(element.text) + "\" is not a number");
}

// An absent attribute gives the fallback; one that is present but empty is an error, since
// parse_integer refuses empty text.
static bool integer_attribute(const ScanContext& c, const E57Element& element, const char* name,
                              int64_t fallback, int64_t& value)
{
    value = fallback;
    const std::string* text = e57_attribute(element, name);
    if (!text)
        return true;
    if (parse_integer(*text, value))
        return true;
    return fail(c, element, element.name + "'s " + name + " \"" + *text +
                                "\" is not a 64-bit whole number");
}

static bool real_attribute(const ScanContext& c, const E57Element& element, const char* name,
                           double fallback, double& value, bool& given)
{
    value = fallback;
    const std::string* text = e57_attribute(element, name);
    given = text != nullptr;
    if (!text || parse_real(*text, value))
        return true;
    return fail(c, element, element.name + "'s " + name + " \"" + *text +
                                "\" is not a finite number");
}

// Bits to hold every value from minimum to maximum.
static unsigned bits_needed(int64_t minimum, int64_t maximum)
{
    // Counts the bits of the largest distance from minimum: 0 to 255 needs 8, -1 to 1 has a span
    // of 2 and needs 2, and equal bounds need 0. The subtraction is unsigned because the span of
    // the full int64_t range does not fit a signed 64-bit number.
    uint64_t span = uint64_t(maximum) - uint64_t(minimum);
    unsigned bits = 0;
    // The test for 64 must come first, as shifting a 64-bit value by 64 is undefined.
    while (bits < 64 && (span >> bits) != 0)
        ++bits;
    return bits;
}

static bool read_field(const ScanContext& c, const E57Element& element, const std::string& path,
                       std::vector<E57Field>& fields);

// Children get the path of their parent in front, so a Structure named a that holds b yields a
// field "a/b"; the prototype itself starts with an empty path and adds nothing.
static bool read_fields(const ScanContext& c, const E57Element& parent, const std::string& path,
                        std::vector<E57Field>& fields)
{
    for (size_t index : parent.children) {
        const E57Element& child = c.xml->elements[index];
        if (!read_field(c, child, path.empty() ? child.name : path + "/" + child.name, fields))
            return false;
    }
    return true;
}

static bool read_field(const ScanContext& c, const E57Element& element, const std::string& path,
                       std::vector<E57Field>& fields)
{
    const std::string* type = e57_attribute(element, "type");
    if (!type)
        return fail(c, element, "the record field " + path + " has no type");
    if (*type == "Structure" || *type == "Vector")
        return read_fields(c, element, path, fields);
    if (fields.size() >= field_limit)
        return fail(c, element, "its records have more than " + std::to_string(field_limit) +
                                    " fields, more than korvan-cloud reads");
    E57Field field;
    field.name = path;
    if (*type == "Integer" || *type == "ScaledInteger") {
        bool scaled = *type == "ScaledInteger";
        field.type = scaled ? E57FieldType::scaled_integer : E57FieldType::integer;
        bool given = false;
        // Absent bounds mean the whole int64_t range, which makes the field 64 bits wide. scale
        // and offset are read for ScaledInteger alone, so an Integer keeps 1 and 0 and its range
        // below stays in stored units.
        if (!integer_attribute(c, element, "minimum", std::numeric_limits<int64_t>::min(),
                               field.minimum) ||
            !integer_attribute(c, element, "maximum", std::numeric_limits<int64_t>::max(),
                               field.maximum) ||
            (scaled && (!real_attribute(c, element, "scale", 1, field.scale, given) ||
                        !real_attribute(c, element, "offset", 0, field.offset, given))))
            return false;
        if (field.maximum < field.minimum)
            return fail(c, element, "the field " + path + " has a maximum below its minimum");
        if (scaled && field.scale == 0)
            return fail(c, element, "the field " + path + " has a scale of 0");
        field.bits = bits_needed(field.minimum, field.maximum);
        double a = double(field.minimum) * field.scale + field.offset;
        double b = double(field.maximum) * field.scale + field.offset;
        // A negative scale turns the range round: minimum 0, maximum 1000, scale -0.001 and offset
        // 5 give a = 5 and b = 4, so low is 4 and high is 5.
        field.low = std::fmin(a, b);
        field.high = std::fmax(a, b);
        // Both bounds must be written; a single one would leave the other at the end of the
        // int64_t range, which says nothing of the real values.
        field.has_range = e57_attribute(element, "minimum") && e57_attribute(element, "maximum");
    } else if (*type == "Float") {
        const std::string* precision = e57_attribute(element, "precision");
        if (precision && *precision != "single" && *precision != "double")
            return fail(c, element, "the field " + path + " has precision \"" + *precision +
                                        "\" (single or double expected)");
        field.type = precision && *precision == "single" ? E57FieldType::float32
                                                         : E57FieldType::float64;
        bool low_given = false, high_given = false;
        if (!real_attribute(c, element, "minimum", 0, field.low, low_given) ||
            !real_attribute(c, element, "maximum", 1, field.high, high_given))
            return false;
        field.has_range = low_given && high_given;
    } else if (*type == "String") {
        field.type = E57FieldType::text;
    } else {
        return fail(c, element, "the record field " + path + " has type \"" + *type +
                                    "\", which a record cannot hold");
    }
    fields.push_back(field);
    return true;
}

// Limits are optional: when the structure or one of its two bounds is missing, given stays false
// and the read goes on. A bound that is present but empty counts as 0 through element_number.
static bool read_limits(const ScanContext& c, const E57Element& scan, const char* structure,
                        const char* low_name, const char* high_name, E57Limits& limits)
{
    const E57Element* s = e57_child(*c.xml, scan, structure);
    if (!s)
        return true;
    const E57Element* low = e57_child(*c.xml, *s, low_name);
    const E57Element* high = e57_child(*c.xml, *s, high_name);
    if (!low || !high)
        return true;
    limits.given = true;
    return element_number(c, *low, limits.low) && element_number(c, *high, limits.high);
}

static bool read_pose(const ScanContext& c, const E57Element& scan, E57Scan& out)
{
    const E57Element* pose = e57_child(*c.xml, scan, "pose");
    if (!pose)
        return true;
    out.has_pose = true;
    if (const E57Element* rotation = e57_child(*c.xml, *pose, "rotation")) {
        const char* names[] = {"w", "x", "y", "z"};
        for (int i = 0; i < 4; ++i) {
            const E57Element* part = e57_child(*c.xml, *rotation, names[i]);
            // The default w of 1 is cleared so that missing parts count as 0. With z alone given
            // as 1 the result is a half turn, (0, 0, 0, 1); a leftover w would make it a quarter
            // turn.
            out.rotation[i] = 0;
            if (part && !element_number(c, *part, out.rotation[i]))
                return false;
        }
        double length = std::sqrt(out.rotation[0] * out.rotation[0] +
                                  out.rotation[1] * out.rotation[1] +
                                  out.rotation[2] * out.rotation[2] +
                                  out.rotation[3] * out.rotation[3]);
        // Four zero parts give a length of 0, and very large parts can overflow the squares to
        // infinity; dividing by either would ruin the rotation.
        if (!(length > 0) || !std::isfinite(length))
            return fail(c, *rotation, "its pose's rotation is not a usable quaternion");
        // Scaling to unit length keeps the rotation from also stretching the points: (2, 0, 0, 0)
        // becomes (1, 0, 0, 0).
        for (double& q : out.rotation)
            q /= length;
    }
    if (const E57Element* translation = e57_child(*c.xml, *pose, "translation")) {
        const char* names[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i)
            if (const E57Element* part = e57_child(*c.xml, *translation, names[i]))
                if (!element_number(c, *part, out.translation[i]))
                    return false;
    }
    return true;
}

static bool read_scan(const ScanContext& c, const E57Element& element, E57Scan& scan)
{
    if (const E57Element* name = e57_child(*c.xml, element, "name"))
        scan.name = trimmed(name->text);
    const E57Element* points = e57_child(*c.xml, element, "points");
    if (!points)
        return fail(c, element, "it has no points element");
    scan.section_at = points->at;
    const std::string* type = e57_attribute(*points, "type");
    if (!type || *type != "CompressedVector")
        return fail(c, *points, "its points are not a CompressedVector");
    const std::string* offset = e57_attribute(*points, "fileOffset");
    const std::string* count = e57_attribute(*points, "recordCount");
    int64_t value = 0;
    if (!offset || !parse_integer(*offset, value) || value < 0)
        return fail(c, *points, "its points have no usable fileOffset");
    scan.section = uint64_t(value);
    if (!count || !parse_integer(*count, value) || value < 0)
        return fail(c, *points, "its points have no usable recordCount");
    scan.records = uint64_t(value);
    const E57Element* prototype = e57_child(*c.xml, *points, "prototype");
    if (!prototype)
        return fail(c, *points, "its points have no prototype");
    // An absent or empty codecs element means plain bit packing, so only listed codecs are
    // refused.
    if (const E57Element* codecs = e57_child(*c.xml, *points, "codecs"))
        if (!codecs->children.empty())
            return fail(c, *codecs, "its points use a codec other than bit packing, which "
                                    "korvan-cloud does not read");
    if (!read_fields(c, *prototype, "", scan.fields) || !read_pose(c, element, scan))
        return false;
    const char* channel[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        std::string low = std::string("color") + channel[i] + "Minimum";
        std::string high = std::string("color") + channel[i] + "Maximum";
        if (!read_limits(c, element, "colorLimits", low.c_str(), high.c_str(), scan.colour[i]))
            return false;
    }
    return read_limits(c, element, "intensityLimits", "intensityMinimum", "intensityMaximum",
                       scan.intensity);
}

bool read_e57_scans(const E57File& e57, const E57Xml& xml, std::vector<E57Scan>& scans,
                    std::string& error)
{
    scans.clear();
    // read_e57_xml fails on a tree without elements, so after a successful parse element 0 exists.
    const E57Element& root = xml.elements[0];
    if (root.name != "e57Root") {
        error = at_byte(e57.name, root.at) + "the XML section's root is <" + root.name +
                ">, not <e57Root>";
        return false;
    }
    const E57Element* data = e57_child(xml, root, "data3D");
    // A file without data3D is accepted and yields no scans.
    if (!data)
        return true;
    ScanContext c{&e57, &xml, "", &error};
    for (size_t index : data->children) {
        c.scan = "scan " + std::to_string(scans.size() + 1);
        E57Scan scan;
        if (!read_scan(c, xml.elements[index], scan))
            return false;
        scans.push_back(std::move(scan));
    }
    return true;
}

int e57_field_index(const E57Scan& scan, const char* name)
{
    for (size_t i = 0; i < scan.fields.size(); ++i)
        if (scan.fields[i].name == name)
            return int(i);
    return -1;
}
