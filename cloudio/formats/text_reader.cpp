// cloudio/formats/text_reader.cpp: point lists as text, one point a line, with spaces, tabs, commas or
// semicolons between the values, "#" or "//" comments, and an optional line of column names.
#include "cloudio/formats/text_reader.h"

#include <cmath>

#include "cloudio/core/reader_support.h"
#include "cloudio/core/text_fields.h"

// Reads a plain list of points line by line: the comment is cut off, the rest is split into
// fields, checked, and passed to deliver_point. The first line with any fields may be a header;
// after it, each line with fields must be a point. The first point fixes whether the file has
// colours, and a later line of the other kind ends the import with an error. Points delivered
// before an error have already gone out by then.
static const size_t line_limit = 1 << 20;

static void strip_comment(std::string& line)
{
    size_t hash = line.find('#');
    size_t slashes = line.find("//");
    // npos is the largest size_t, so the smaller of the two is the earlier marker, or npos when
    // neither occurs. In "1 2 3 // a # b" the cut falls at the slashes.
    size_t cut = hash < slashes ? hash : slashes;
    if (cut != std::string::npos)
        line.resize(cut);
}

bool read_text_points(ByteReader& reader, const std::string& name,
                      const ImportCallbacks& callbacks, ImportSummary& summary,
                      std::string& error)
{
    summary = ImportSummary{};
    summary.format = ImportFormat::text;
    summary.version = "XYZ/CSV text";
    std::string line;
    size_t columns = 0;  // 3 or 6 once the first point has been read
    bool maybe_header = true;
    for (;;) {
        LineResult result = read_line(reader, line, line_limit);
        if (result == LineResult::end)
            break;
        std::string here = at_line(name, reader.line);
        if (result == LineResult::too_long) {
            error = here + "the line is too long for a point (is this a text point list?)";
            return false;
        }
        strip_comment(line);
        std::vector<std::string> fields = split_fields(line, " \t,;\r");
        if (fields.empty())
            continue;
        double values[6];
        bool first_is_number = parse_number(fields[0], values[0]);
        // The first line may name the columns instead of holding a point.
        if (maybe_header) {
            // Cleared by the first line that has fields, whether it is a header or a point, so a
            // second line of names fails as a bad number.
            maybe_header = false;
            if (!first_is_number)
                continue;
        }
        // Four or five values are refused because they make neither a position nor a position with
        // a full colour.
        if (fields.size() != 3 && fields.size() < 6) {
            error = here + "expected \"x y z\" or \"x y z r g b\", found " +
                    std::to_string(fields.size()) + " values";
            return false;
        }
        // Columns after the sixth are ignored, so lines of 6 and 8 values can be mixed; both count
        // as 6.
        size_t wanted = fields.size() == 3 ? 3 : 6;
        if (columns == 0)
            columns = wanted;
        if (wanted != columns) {
            error = here + "found " + std::to_string(wanted == 3 ? 3 : fields.size()) +
                    " values where the lines before had " + std::to_string(columns == 3 ? 3 : 6);
            return false;
        }
        for (size_t i = 0; i < wanted; ++i)
            if (!parse_number(fields[i], values[i])) {
                error = here + "\"" + fields[i] + "\" is not a number";
                return false;
            }
        ImportedPoint point{values[0], values[1], values[2], 255, 255, 255, wanted == 6};
        if (point.coloured) {
            // The negated form also turns away NaN, which no comparison accepts.
            for (size_t i = 3; i < 6; ++i)
                if (!(values[i] >= 0 && values[i] <= 255)) {
                    error = here + "the colour value \"" + fields[i] +
                            "\" is outside 0 to 255";
                    return false;
                }
            point.red = values[3];
            point.green = values[4];
            point.blue = values[5];
            summary.coloured = true;
        }
        if (deliver_point(point, callbacks, summary) && (summary.points & 0xFFF) == 0)
            report_progress(reader);
    }
    if (reader.failed) {
        error = name + ": the file could not be read to its end";
        return false;
    }
    summary.colour_fields = columns == 6 ? "r, g and b (columns 4 to 6)" : "none";
    return true;
}
