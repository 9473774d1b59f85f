// cloudio/e57/e57_reader.cpp: reads each scan's records, turns spherical coordinates into Cartesian
// ones, leaves out points whose invalid state is set, applies the scan's pose and scales colour
// (or intensity, for a grey) from the file's limits to 0-255; a point whose colour is marked
// invalid gets the grey (or white), one whose intensity is marked invalid white.
#include "cloudio/e57/e57_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cloudio/e57/e57_points.h"
#include "cloudio/core/reader_support.h"

enum class Position { cartesian, spherical };

// Where a scan's fields sit among its values, and how its points get their colour.
struct ScanPlan {
    Position position = Position::cartesian;
    // Here and below, an index into a record's values, or -1 when the scan lacks the field.
    int coordinate[3] = {-1, -1, -1};
    int invalid_state = -1;
    int colour[3] = {-1, -1, -1};
    int intensity = -1;
    int colour_invalid = -1;      // isColorInvalid: this point's colour is not to be used
    int intensity_invalid = -1;   // isIntensityInvalid
    double colour_low[3] = {0, 0, 0}, colour_high[3] = {255, 255, 255};
    double intensity_low = 0, intensity_high = 1;
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The range a colour or intensity value is scaled from: the file's limits when it gives them,
// else the field's declared range, else what its type suggests.
static void value_range(const E57Limits& limits, const E57Field& field, double& low, double& high)
{
    if (limits.given) {
        low = limits.low, high = limits.high;
    } else if (field.has_range) {
        low = field.low, high = field.high;
    } else {
        // Only plain integers are assumed to run to 255; scaled integers and floats are taken as 0
        // to 1.
        bool integral = field.type == E57FieldType::integer;
        low = 0, high = integral ? 255 : 1;
    }
}

// 0 to 255 over the range; a range of one value gives 255.
static double scale_to_byte(double value, double low, double high)
{
    // Written as a negation so that a limit that is not a number also ends here, along with equal
    // limits, which would divide by zero.
    if (!(high > low))
        return 255;
    // Over a range of 100 to 500 the value 300 gives 127.5. Values outside the limits are held at
    // 0 or 255.
    double v = (value - low) / (high - low) * 255.0;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The matrix of a quaternion given as w, x, y, z. It is a pure rotation only for a quaternion of
// length 1, and nothing here normalises it. About 0.7071, 0, 0, 0.7071 turns x into y: m[1][0] is
// 1 and m[0][0] is 0.
static void rotation_matrix(const double q[4], double m[3][3])
{
    double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y - w * z), m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (x * y + w * z), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (x * z - w * y), m[2][1] = 2 * (y * z + w * x), m[2][2] = 1 - 2 * (x * x + y * y);
}

// Looks the field names up once per scan, so that the loop over the points works with plain
// indexes. It also settles which coordinates, colour and ranges the scan uses, and fails when no
// full set of coordinates is there.
static bool plan_scan(const E57File& e57, const E57Scan& scan, const std::string& label,
                      ScanPlan& plan, std::string& error)
{
    const char* cartesian[] = {"cartesianX", "cartesianY", "cartesianZ"};
    // This order is relied on in read_scan_points, which takes range, azimuth and elevation as a,
    // b and c.
    const char* spherical[] = {"sphericalRange", "sphericalAzimuth", "sphericalElevation"};
    int c[3], p[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = e57_field_index(scan, cartesian[i]);
        p[i] = e57_field_index(scan, spherical[i]);
    }
    int cart_state = e57_field_index(scan, "cartesianInvalidState");
    int sphere_state = e57_field_index(scan, "sphericalInvalidState");
    // Cartesian coordinates win when both kinds are complete; a set that lacks one of its three
    // fields is not used.
    if (c[0] >= 0 && c[1] >= 0 && c[2] >= 0) {
        plan.position = Position::cartesian;
        std::copy(c, c + 3, plan.coordinate);
        // The state field of the chosen kind is preferred, with the other kind's as a fallback.
        plan.invalid_state = cart_state >= 0 ? cart_state : sphere_state;
    } else if (p[0] >= 0 && p[1] >= 0 && p[2] >= 0) {
        plan.position = Position::spherical;
        std::copy(p, p + 3, plan.coordinate);
        plan.invalid_state = sphere_state >= 0 ? sphere_state : cart_state;
    } else {
        error = at_byte(e57.name, scan.section_at) + label + ": its records have neither "
                "cartesianX, cartesianY and cartesianZ nor sphericalRange, sphericalAzimuth "
                "and sphericalElevation";
        return false;
    }
    const char* colours[] = {"colorRed", "colorGreen", "colorBlue"};
    for (int i = 0; i < 3; ++i)
        plan.colour[i] = e57_field_index(scan, colours[i]);
    // Colour counts only as a full triple. From here on a test of colour[0] alone tells whether
    // all three are there.
    if (plan.colour[0] < 0 || plan.colour[1] < 0 || plan.colour[2] < 0)
        plan.colour[0] = plan.colour[1] = plan.colour[2] = -1;
    // Each channel has its own range, as the limits may differ between them.
    for (int i = 0; i < 3 && plan.colour[0] >= 0; ++i)
        value_range(scan.colour[i], scan.fields[size_t(plan.colour[i])], plan.colour_low[i],
                    plan.colour_high[i]);
    plan.colour_invalid = e57_field_index(scan, "isColorInvalid");
    plan.intensity_invalid = e57_field_index(scan, "isIntensityInvalid");
    plan.intensity = e57_field_index(scan, "intensity");
    if (plan.intensity >= 0)
        value_range(scan.intensity, scan.fields[size_t(plan.intensity)], plan.intensity_low,
                    plan.intensity_high);
    rotation_matrix(scan.rotation, plan.rotation);
    return true;
}

// Words for the summary, chosen in the order the points use: colour, then intensity, then white. A
// single point may still differ when its colour or intensity is marked invalid.
static std::string colour_source(const ScanPlan& plan)
{
    char text[200];
    if (plan.colour[0] >= 0) {
        std::snprintf(text, sizeof text, "colorRed, colorGreen and colorBlue, scaled to 0-255 "
                      "from %g-%g", plan.colour_low[0], plan.colour_high[0]);
        return text;
    }
    if (plan.intensity >= 0) {
        std::snprintf(text, sizeof text, "none; grey from intensity, scaled from %g-%g",
                      plan.intensity_low, plan.intensity_high);
        return text;
    }
    return "none; white";
}

// points holds only those that deliver_point accepted; records without a position are counted in
// invalid and never reach it.
struct ScanCounts {
    uint64_t points = 0, invalid = 0;
};

static bool read_scan_points(E57File& e57, const E57Scan& scan, const std::string& label,
                             const ScanPlan& plan, const ImportCallbacks& callbacks,
                             ImportSummary& summary, ScanCounts& counts, std::string& error)
{
    // An empty scan's section is not looked at: some writers leave it out.
    if (scan.records == 0)
        return true;
    E57Section section;
    if (!open_e57_section(e57, scan, label, section, error))
        return false;
    std::vector<double> values(scan.fields.size() + 1);
    const double (*r)[3] = plan.rotation;
    for (uint64_t n = 0; n < scan.records; ++n) {
        // The whole record is decoded even when its point is then dropped, since every stream must
        // advance by one value to stay in step.
        if (!read_e57_record(section, values.data(), error))
            return false;
        // Any state other than 0 drops the point, whichever kind of invalid it stands for.
        if (plan.invalid_state >= 0 && values[size_t(plan.invalid_state)] != 0) {
            ++counts.invalid;
            continue;
        }
        double a = values[size_t(plan.coordinate[0])];
        double b = values[size_t(plan.coordinate[1])];
        double c = values[size_t(plan.coordinate[2])];
        double local[3] = {a, b, c};
        // Range, azimuth and elevation, with angles in radians and elevation measured up from the
        // xy plane. A range of 10 at azimuth 0 and elevation 0.5236 (30 degrees) gives x 8.66, y 0
        // and z 5.
        if (plan.position == Position::spherical) {
            double flat = a * std::cos(c);
            local[0] = flat * std::cos(b);
            local[1] = flat * std::sin(b);
            local[2] = a * std::sin(c);
        }
        ImportedPoint point;
        // The pose is rotation first, then translation; the other order would turn the translation
        // as well. It is applied to every point, whatever has_pose says.
        point.x = r[0][0] * local[0] + r[0][1] * local[1] + r[0][2] * local[2] + scan.translation[0];
        point.y = r[1][0] * local[0] + r[1][1] * local[1] + r[1][2] * local[2] + scan.translation[1];
        point.z = r[2][0] * local[0] + r[2][1] * local[1] + r[2][2] * local[2] + scan.translation[2];
        // White stands when the point has neither a usable colour nor a usable intensity.
        point.red = point.green = point.blue = 255;
        point.coloured = false;
        // Decided for each point, as the invalid flags are part of the record; a scan without the
        // flag field counts every value as usable.
        bool has_intensity = plan.intensity >= 0 && !(plan.intensity_invalid >= 0 &&
                                                     values[size_t(plan.intensity_invalid)] != 0);
        bool has_colour = plan.colour[0] >= 0 &&
                          !(plan.colour_invalid >= 0 && values[size_t(plan.colour_invalid)] != 0);
        // The intensity is passed on as the file gives it, even beside a colour; only the grey
        // below is scaled.
        if (has_intensity)
            point.intensity = values[size_t(plan.intensity)];
        if (has_colour) {
            point.coloured = true;
            // Pointers to the three members let one loop scale each channel with its own range.
            double* channel[] = {&point.red, &point.green, &point.blue};
            for (int i = 0; i < 3; ++i)
                *channel[i] = scale_to_byte(values[size_t(plan.colour[i])], plan.colour_low[i],
                                            plan.colour_high[i]);
        } else if (has_intensity) {
            point.coloured = true;
            point.grey = true;
            point.red = point.green = point.blue =
                scale_to_byte(point.intensity, plan.intensity_low, plan.intensity_high);
        }
        // A point that deliver_point turns down is not counted, but the scan goes on.
        if (deliver_point(point, callbacks, summary))
            ++counts.points;
    }
    return true;
}

static std::string scan_line(size_t number, const E57Scan& scan, const ScanPlan& plan,
                             const ScanCounts& counts)
{
    std::string line = "scan " + std::to_string(number);
    if (!scan.name.empty())
        line += " \"" + scan.name + "\"";
    line += ": " + std::to_string(counts.points) + " points";
    if (counts.invalid > 0)
        line += " (and " + std::to_string(counts.invalid) + " without a position, left out)";
    line += plan.position == Position::spherical ? ", spherical" : ", cartesian";
    if (scan.has_pose) {
        // %g writes at most 13 characters here, so the seven numbers and the words around them
        // fit.
        char pose[200];
        std::snprintf(pose, sizeof pose, ", pose applied (rotation w x y z %g %g %g %g, "
                      "translation %g %g %g)", scan.rotation[0], scan.rotation[1],
                      scan.rotation[2], scan.rotation[3], scan.translation[0],
                      scan.translation[1], scan.translation[2]);
        line += pose;
    } else {
        line += ", no pose";
    }
    return line + "; colour: " + colour_source(plan);
}

// Works in the order header, XML, scans, plans, points, each step needing the one before. The
// stream stays the caller's: it is read from its current position and not closed here. On failure,
// points already delivered stay delivered and summary is only partly filled.
bool read_e57(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    summary = ImportSummary{};
    summary.format = ImportFormat::e57;
    E57File e57;
    if (!open_e57(e57, reader.file, name, callbacks, error))
        return false;
    E57Xml xml;
    std::vector<E57Scan> scans;
    if (!read_e57_xml(e57, xml, error) || !read_e57_scans(e57, xml, scans, error))
        return false;
    // Every scan is planned before any point is read, so a later scan without coordinates fails
    // the import before the first point is delivered.
    std::vector<ScanPlan> plans(scans.size());
    for (size_t i = 0; i < scans.size(); ++i)
        if (!plan_scan(e57, scans[i], "scan " + std::to_string(i + 1), plans[i], error))
            return false;
    summary.version = "E57 " + std::to_string(e57.major) + "." + std::to_string(e57.minor) +
                      ", " + std::to_string(scans.size()) +
                      (scans.size() == 1 ? " scan" : " scans");
    summary.coloured = true;
    // Matches the top of the range that scale_to_byte gives.
    summary.colour_full_scale = 255;
    bool any_colour = false, any_intensity = false;
    for (const ScanPlan& plan : plans) {
        any_colour = any_colour || plan.colour[0] >= 0;
        any_intensity = any_intensity || plan.intensity >= 0;
    }
    // Set only when no scan at all has colour; a file that mixes both kinds gets the note below
    // instead.
    summary.grey_from_intensity = !any_colour && any_intensity;
    summary.colour_fields = any_colour ? "colorRed, colorGreen and colorBlue, scaled to 0-255 "
                                         "from the colour limits"
                            : any_intensity ? "none; grey from intensity, scaled from its limits"
                                            : "none";
    if (any_colour && any_intensity && plans.size() > 1)
        for (const ScanPlan& plan : plans)
            if (plan.colour[0] < 0) {
                // One note serves the whole file, so the search stops at the first scan without
                // colour.
                summary.colour_fields += " (grey from intensity in scans without colour)";
                break;
            }
    // Scans are read in file order and numbered from 1 in labels and messages.
    for (size_t i = 0; i < scans.size(); ++i) {
        ScanCounts counts;
        std::string label = "scan " + std::to_string(i + 1);
        if (!read_scan_points(e57, scans[i], label, plans[i], callbacks, summary, counts, error))
            return false;
        summary.invalid += counts.invalid;
        summary.parts.push_back(scan_line(i + 1, scans[i], plans[i], counts));
    }
    // The last report from note_progress may lie short of the end, so a final one brings the
    // progress to the full length.
    if (callbacks.progress)
        callbacks.progress(e57.physical_length, callbacks.context);
    return true;
}
