// tests/e57_test.cpp: korvan-cloud on E57: files from other programs against the points an
// independent reader finds in them, and written files for poses, spherical coordinates, packed
// integers across packets, invalid states, colour and intensity limits, and bad input.
#include <cmath>
#include <cstring>

#include "cloud_tool_fixture.h"
#include "e57_fixtures.h"

// Runs korvan-cloud as a separate program and judges it by its exit code, its messages and the
// points in the file it writes. The inputs are sample files from the test data directory or files
// built with make_e57. For bad input, most cases change a few bytes of a good file and seal its
// pages again, so that the tool gets past the checksums to the damage itself. Nearly all tests
// walk a table of cases, and SCOPED_TRACE names the case that fails.
static const std::string test_data = KORVAN_TEST_DATA;

// A point as the converted file should hold it: float positions, and colours from 0 to 255.
struct Expected {
    float x, y, z;
    unsigned char red, green, blue;
};

// Compares exactly, without a tolerance. A wrong number of points ends this helper alone, not the
// test that called it, but stops the loop from reading past the shorter list.
static void expect_points(const std::vector<CloudPoint>& got, const std::vector<Expected>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].z, want[i].z);
        EXPECT_EQ(got[i].red, want[i].red);
        EXPECT_EQ(got[i].green, want[i].green);
        EXPECT_EQ(got[i].blue, want[i].blue);
    }
}

// The range matters for the integer kinds, the scale and offset for scaled integers alone, so
// other kinds can leave them out.
static E57FixtureField field(const std::string& name, E57Kind kind, int64_t minimum = 0,
                             int64_t maximum = 0, double scale = 1, double offset = 0)
{
    return {name, kind, minimum, maximum, scale, offset};
}

static std::vector<E57FixtureField> xyz(E57Kind kind)
{
    return {field("cartesianX", kind), field("cartesianY", kind), field("cartesianZ", kind)};
}

TEST_F(CloudTool, E57FilesFromOtherProgramsGiveTheIndependentReadersPoints)
{
    // The positions and colours web-e57 reads from these files. The first scan of
    // A_B_different_dims has intensity but no colour: web-e57 gives it black; korvan would give
    // a grey from it, but as its only intensity it does not vary, so the point takes the height
    // ramp (its middle: the ramp spans the points without colour, this one alone).
    struct Case {
        const char* file;
        std::vector<Expected> points;
        // A piece of the line info prints for one of the file's two scans.
        const char* scans;
    };
    // The second file has the first one's points, with those of its second scan moved by about
    // 0.8328 in x and 2.0546 in y and z unchanged: x goes from -44.3001 to -43.4673. Points read
    // without that move would not match.
    const Case cases[] = {
        {"A_B.e57",
         {{-42.6394997f, 1.87259996f, 0.666700006f, 255, 255, 0},
          {-42.6422997f, 2.05780005f, 0.510100007f, 255, 255, 0},
          {-44.3000984f, -1.13209999f, 0.335799992f, 0, 255, 0},
          {-44.5069008f, -0.885999978f, 0.328599989f, 0, 255, 0},
          {-44.4487f, -0.885999978f, 0.369399995f, 0, 255, 0},
          {-44.9522018f, -1.34930003f, -0.60769999f, 0, 255, 0}},
         "scan 1 \"B2 - Cloud\": 2 points"},
        {"A_moved_B.e57",
         {{-42.6394997f, 1.87259996f, 0.666700006f, 255, 255, 0},
          {-42.6422997f, 2.05780005f, 0.510100007f, 255, 255, 0},
          {-43.4673347f, 0.922502875f, 0.335799992f, 0, 255, 0},
          {-43.6741371f, 1.16860294f, 0.328599989f, 0, 255, 0},
          {-43.6159363f, 1.16860294f, 0.369399995f, 0, 255, 0},
          {-44.1194382f, 0.705302835f, -0.60769999f, 0, 255, 0}},
         "scan 2 \"A4 - Cloud\": 4 points"},
        {"A_B_different_dims.e57",
         {{84.1740265f, 537.270325f, 4.62872601f, 32, 158, 138},
          {83.1978455f, 538.468445f, 4.59027576f, 74, 92, 54}},
         "scan 1 \"no-color\": 1 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string in = test_data + "/" + c.file;
        ToolRun run = run_tool(cloud_tool + " convert --quiet '" + in + "' '" + at("out.bin") + "'");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        expect_points(read_cloud(at("out.bin")), c.points);
        ToolRun described = run_tool(cloud_tool + " info '" + in + "'");
        EXPECT_EQ(described.exit_code, 0) << described.output;
        EXPECT_NE(described.output.find("format:  E57 1.0, 2 scans"), std::string::npos)
            << described.output;
        EXPECT_NE(described.output.find(c.scans), std::string::npos) << described.output;
    }
}

// Each case gives the scans, how they are cut into packets, and the points that must come out in
// the order of the scans and their records.
TEST_F(CloudTool, E57PositionsComeOutAsWritten)
{
    // The square root of one half is the cosine and the sine of 45 degrees. As w and z of a
    // rotation quaternion, which holds half the angle, it makes a quarter turn about z.
    const double half_turn_root = std::sqrt(0.5);
    const double pi = std::acos(-1.0);

    // The turn takes (1, 2, 3) to (-2, 1, 3), and the translation then gives (8, 21, 33). Moving
    // before turning would give another point.
    E57FixtureScan turned{"turned", true, {half_turn_root, 0, 0, half_turn_root}, {10, 20, 30},
                          xyz(E57Kind::float64), {1, 2, 3, 4, 5, 6}, "", -1};
    E57FixtureScan plain{"plain", false, {1, 0, 0, 0}, {0, 0, 0}, xyz(E57Kind::float32),
                         {0.5, -1.25, 2}, "", -1};
    // Range, azimuth and elevation in radians for four points. The last one, range 4, azimuth pi
    // and elevation pi/6, has x = -4 cos(pi/6) = -3.4641, y = 0 and z = 4 sin(pi/6) = 2. The
    // elevation is stored as a 32-bit float, so its angles are rounded slightly.
    E57FixtureScan spherical{"spherical", false, {1, 0, 0, 0}, {0, 0, 0},
                             {field("sphericalRange", E57Kind::float64),
                              field("sphericalAzimuth", E57Kind::float64),
                              field("sphericalElevation", E57Kind::float32)},
                             {2, 0, 0, 2, pi / 2, 0, 2, 0, pi / 2, 4, pi, pi / 6}, "", -1};
    // Scaled integers of 3, 13 and 33 bits, a 64-bit integer, a 1-bit one, a constant one and a
    // string, all to be read past or used, cut into packets a few bytes at a time.
    E57FixtureScan packed{"packed", false, {1, 0, 0, 0}, {0, 0, 0},
                          {field("cartesianX", E57Kind::scaled_integer, 0, 7, 0.5, 1),
                           field("timeStamp", E57Kind::integer, INT64_MIN, INT64_MAX),
                           field("cartesianY", E57Kind::scaled_integer, -4096, 4095, 0.01, 0),
                           field("label", E57Kind::text),
                           field("returnIndex", E57Kind::integer, 0, 1),
                           field("returnCount", E57Kind::integer, 3, 3),
                           field("cartesianZ", E57Kind::scaled_integer, -4294967296LL,
                                 4294967295LL, 0.001, 100)},
                          {}, "", -1};
    // One row per record, in the order of the fields above. The values pass through double, so the
    // large time stamps are powers of two, which a double holds exactly. The coordinates include
    // both ends of their ranges, such as 4095 and -4096, where a wrong width or sign would show.
    // The label's column is its length, 0 included.
    const double packed_records[][7] = {
        {7, -4611686018427387904.0, 4095, 3, 1, 3, 4294967295.0},
        {0, 4611686018427387904.0, -4096, 0, 0, 3, -4294967296.0},
        {5, 0, 1, 7, 1, 3, 1234567},
        {2, -1, -1234, 1, 0, 3, -1},
        {3, 9007199254740992.0, 0, 2, 1, 3, 0},
        {6, 12345, 2047, 0, 0, 3, -987654},
    };
    // The rows go in one after the other, 7 values each, which is the flat layout the writer
    // expects.
    for (const auto& r : packed_records)
        packed.values.insert(packed.values.end(), r, r + 7);

    // The expected position is the stored integer times the scale plus the offset, worked out in
    // double and rounded to float once: 7 gives 4.5, 4095 gives 40.95. These cases allow no
    // tolerance, so rounding to float earlier could already fail them.
    std::vector<Expected> unpacked;
    for (const auto& r : packed_records)
        unpacked.push_back({float(r[0] * 0.5 + 1), float(r[2] * 0.01), float(r[6] * 0.001 + 100),
                            255, 255, 255});
    struct Case {
        const char* what;
        std::vector<E57FixtureScan> scans;
        E57FixtureLayout layout;
        std::vector<Expected> points;
        float tolerance;   // 0: exactly
    };
    // The packed scan appears three times with the same expected points, so the result may not
    // depend on where packets end. At one byte per stream, the 48 bytes of time stamps need 48
    // packets, each 33-bit z is split between packets, and the 3-byte x stream is empty in all but
    // the first three.
    const Case cases[] = {
        {"two scans, the first turned a quarter about z and moved, in file order",
         {turned, plain}, {},
         {{8, 21, 33, 255, 255, 255}, {5, 24, 36, 255, 255, 255}, {0.5f, -1.25f, 2, 255, 255, 255}},
         1e-6f},
        {"spherical coordinates", {spherical}, {},
         {{2, 0, 0, 255, 255, 255}, {0, 2, 0, 255, 255, 255}, {0, 0, 2, 255, 255, 255},
          {-3.46410162f, 0, 2, 255, 255, 255}},
         1e-6f},
        {"packed integers, one byte of each stream a packet, with empty and index packets",
         {packed}, {1, true}, unpacked, 0},
        {"packed integers, three bytes of each stream a packet", {packed}, {3, false}, unpacked, 0},
        {"packed integers, all in one packet", {packed}, {0, false}, unpacked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(at("scan.e57"), make_e57(c.scans, c.layout));
        // These scans have neither colour nor intensity: in the default colours they take the
        // height ramp, with --colour intensity white.
        ToolRun run = convert("--colour intensity", "scan.e57", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<CloudPoint> got = read_cloud(at("out.bin"));
        ASSERT_EQ(got.size(), c.points.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "point " << i);
            // A tolerance of 0 makes this an exact comparison.
            EXPECT_NEAR(got[i].x, c.points[i].x, c.tolerance);
            EXPECT_NEAR(got[i].y, c.points[i].y, c.tolerance);
            EXPECT_NEAR(got[i].z, c.points[i].z, c.tolerance);
            EXPECT_EQ(got[i].red, 255);
        }
    }

    // Info names each scan and whether its pose was applied.
    write_bytes(at("posed.e57"), make_e57({turned, plain}, {}));
    ToolRun described = info("posed.e57");
    EXPECT_EQ(described.exit_code, 0);
    EXPECT_NE(described.output.find("scan 1 \"turned\": 2 points, cartesian, pose applied"),
              std::string::npos) << described.output;
    EXPECT_NE(described.output.find("scan 2 \"plain\": 1 points, cartesian, no pose"),
              std::string::npos) << described.output;
    EXPECT_NE(described.output.find("bounds:  x 0.5 to 8, y -1.25 to 24, z 2 to 36"),
              std::string::npos) << described.output;
}

// A state of 1 or 2 leaves the point out, whichever kind of number holds it.
TEST_F(CloudTool, E57PointsWithoutAPositionAreLeftOutAndCounted)
{
    // The state as an integer, as a float (as some writers store it), and the spherical one.
    struct Case {
        const char* what;
        E57FixtureField state;
        bool spherical;
    };
    const Case cases[] = {
        {"integer cartesian state", field("cartesianInvalidState", E57Kind::integer, 0, 2), false},
        {"float cartesian state", field("cartesianInvalidState", E57Kind::float32), false},
        {"integer spherical state", field("sphericalInvalidState", E57Kind::integer, 0, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        E57FixtureScan scan;
        scan.name = "states";
        scan.fields = c.spherical ? std::vector<E57FixtureField>{
                                        field("sphericalRange", E57Kind::float64),
                                        field("sphericalAzimuth", E57Kind::float64),
                                        field("sphericalElevation", E57Kind::float64)}
                                  : xyz(E57Kind::float64);
        // The state must be the last field, because it is the fourth value of each record below.
        scan.fields.push_back(c.state);
        // Four records with the states 0, 1, 2 and 0, so the first and last remain. With both
        // angles 0 the range is x, so the same numbers give x = 1 and x = 4 in cartesian and in
        // spherical fields.
        scan.values = {1, 0, 0, 0, 2, 0, 0, 1, 3, 0, 0, 2, 4, 0, 0, 0};
        write_bytes(at("scan.e57"), make_e57({scan}, {}));
        ToolRun run = convert("", "scan.e57", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("left out 2 points that the file marks as having no position"),
                  std::string::npos) << run.output;
        std::vector<CloudPoint> got = read_cloud(at("out.bin"));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].x, 1);
        EXPECT_EQ(got[1].x, 4);
        EXPECT_NE(info("scan.e57").output.find("and 2 marked as having no position"),
                  std::string::npos);
    }

    // A file whose every point has no position has nothing to convert.
    E57FixtureScan none;
    none.fields = xyz(E57Kind::float64);
    none.fields.push_back(field("cartesianInvalidState", E57Kind::integer, 0, 2));
    none.values = {1, 2, 3, 2};
    write_bytes(at("none.e57"), make_e57({none}, {}));
    ToolRun run = convert("", "none.e57", "none.bin");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("marks all its points as having no position"), std::string::npos)
        << run.output;
}

// The order of choice is colour, then intensity, then the height ramp. The first loop shows it for
// whole scans, the second for single points whose values are marked invalid.
TEST_F(CloudTool, E57ColourIsScaledFromItsLimitsElseFromIntensityElseWhite)
{
    // The minimum elements have no text, which stands for 0, so the limits run from 0 to 4095.
    const std::string limits_4095 =
        "<colorLimits type=\"Structure\"><colorRedMinimum type=\"Integer\"/>"
        "<colorRedMaximum type=\"Integer\">4095</colorRedMaximum><colorGreenMinimum "
        "type=\"Integer\"/><colorGreenMaximum type=\"Integer\">4095</colorGreenMaximum>"
        "<colorBlueMinimum type=\"Integer\"/><colorBlueMaximum type=\"Integer\">4095"
        "</colorBlueMaximum></colorLimits>\n";
    const std::string intensity_limits =
        "<intensityLimits type=\"Structure\"><intensityMinimum type=\"Float\">-1"
        "</intensityMinimum><intensityMaximum type=\"Float\">3</intensityMaximum>"
        "</intensityLimits>\n";
    struct Case {
        const char* what;
        // Also the upper end of the colour fields' range, from 0, and with it their packed width.
        int64_t colour_maximum;      // 0: no colour fields
        bool intensity;
        std::string limits;
        std::vector<double> colour;  // red, green, blue (or intensity) of two points
        unsigned char want[2][3];
    };
    // A colour is scaled by its limits to 0 to 255 and rounded: 2048 of 4095 gives 127.5 and so
    // 128, 3000 gives 187. Without limits the field's range takes their place: 100 of 1023 gives
    // 25. Where both exist the limits win: 255 of 4095 gives 16, although it is the field's
    // maximum. The greys 112 and 240 are not the 128 and 255 that the intensity limits alone would
    // give for 1 and 3.
    const Case cases[] = {
        {"12-bit colour with its limits", 4095, false, limits_4095,
         {4095, 2048, 0, 1, 4094, 3000}, {{255, 128, 0}, {0, 255, 187}}},
        {"colour without limits: the fields' range", 1023, false, "",
         {1023, 512, 0, 4, 1019, 100}, {{255, 128, 0}, {1, 254, 25}}},
        {"limits wider than the fields", 255, false, limits_4095,
         {255, 0, 128, 0, 255, 255}, {{16, 0, 8}, {0, 16, 16}}},
        {"colour wins over intensity", 255, true, intensity_limits,
         {255, 0, 10, 0, 255, 1}, {{255, 0, 10}, {0, 255, 1}}},
        {"grey stretched over the intensities", 0, true, intensity_limits,
         {1, 3}, {{112, 112, 112}, {240, 240, 240}}},
        {"neither: the height ramp", 0, false, "", {}, {{32, 158, 138}, {32, 158, 138}}},
    };
    // The second point's colour, then its intensity, is marked invalid: it takes a grey from
    // its intensity, which is the only one and so does not vary, and then the height ramp: both
    // the ramp's middle, the points lying at one height.
    const char* flags[] = {"isColorInvalid", "isIntensityInvalid"};
    const unsigned char flagged_second[2][3] = {{32, 158, 138}, {32, 158, 138}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        E57FixtureScan scan;
        scan.fields = xyz(E57Kind::float32);
        const char* colours[] = {"colorRed", "colorGreen", "colorBlue"};
        if (c.colour_maximum > 0)
            for (const char* name : colours)
                scan.fields.push_back(field(name, E57Kind::integer, 0, c.colour_maximum));
        if (c.intensity)
            scan.fields.push_back(field("intensity", E57Kind::float32));
        scan.limits_xml = c.limits;
        // How many numbers of the colour list belong to one point. Colour comes first, so a case
        // with both lists only its colours.
        size_t per_point = c.colour_maximum > 0 ? 3 : c.intensity ? 1 : 0;
        // The values must follow the order in which the fields were added: position, colour,
        // intensity. x differs between the two points, while the height is the same.
        for (int p = 0; p < 2; ++p) {
            scan.values.insert(scan.values.end(), {double(p), 0, 0});
            for (size_t k = 0; k < per_point; ++k)
                scan.values.push_back(c.colour[size_t(p) * per_point + k]);
            // The case with both gives each point the same intensity, 2; grey in its result would
            // mean that colour did not win.
            if (c.colour_maximum > 0 && c.intensity)
                scan.values.push_back(2);
        }
        write_bytes(at("scan.e57"), make_e57({scan}, {}));
        ToolRun run = convert("", "scan.e57", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<CloudPoint> got = read_cloud(at("out.bin"));
        ASSERT_EQ(got.size(), 2u);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(got[size_t(p)].red, c.want[p][0]) << "point " << p;
            EXPECT_EQ(got[size_t(p)].green, c.want[p][1]) << "point " << p;
            EXPECT_EQ(got[size_t(p)].blue, c.want[p][2]) << "point " << p;
        }
    }
    // The second point's colour is invalid in both rounds. The round number itself is its
    // intensity flag, so the first round leaves the intensity valid and the second marks it
    // invalid as well.
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(flags[f]);
        E57FixtureScan scan;
        scan.fields = xyz(E57Kind::float32);
        for (const char* name : {"colorRed", "colorGreen", "colorBlue"})
            scan.fields.push_back(field(name, E57Kind::integer, 0, 255));
        scan.fields.push_back(field("intensity", E57Kind::float32));
        scan.fields.push_back(field("isColorInvalid", E57Kind::integer, 0, 1));
        scan.fields.push_back(field("isIntensityInvalid", E57Kind::integer, 0, 1));
        scan.limits_xml = intensity_limits;
        // Nine values per point: position, colour, intensity and the two flags. The first point
        // has both flags at 0 and must keep its colour unchanged beside the invalid one.
        scan.values = {0, 0, 0, 10, 20, 30, 2, 0, 0, 1, 0, 0, 10, 20, 30, 2, 1, double(f)};
        write_bytes(at("flagged.e57"), make_e57({scan}, {}));
        ASSERT_EQ(convert("", "flagged.e57", "flagged.bin").exit_code, 0);
        std::vector<CloudPoint> got = read_cloud(at("flagged.bin"));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].red, 10);
        EXPECT_EQ(got[0].blue, 30);
        EXPECT_EQ(got[1].red, flagged_second[f][0]);
        EXPECT_EQ(got[1].green, flagged_second[f][1]);
    }
}

// A valid three-point file whose data spans more than one page, to be broken in the cases below.
static std::string breakable_e57(int64_t record_count = -1, bool filler = false)
{
    E57FixtureScan scan;
    scan.name = "breakable";
    scan.fields = xyz(E57Kind::float64);
    scan.fields.push_back(field("pad", E57Kind::integer, 0, 1000000000000000000LL));
    scan.values = {1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10};
    scan.record_count = record_count;
    E57FixtureScan other = scan;
    for (int i = 0; i < 40; ++i)
        other.values.insert(other.values.end(), {1, 1, 1, 1});
    return make_e57({other, scan}, {0, filler});
}

// Takes a logical offset, as the packet layout is counted in those. The two bytes must lie in the
// same page, because the second is written right after the first. Sealing again keeps the checksum
// from being what the tool rejects.
static void set_logical_u16(std::string& file, uint64_t logical, uint16_t value)
{
    uint64_t at = e57_fixture_physical(logical);
    file[at] = char(value & 0xFF);
    file[at + 1] = char(value >> 8);
    reseal_e57_pages(file);
}

// Equal lengths keep the offsets in the file and the XML length in the header true, so the
// replaced text is the one change. It replaces the first occurrence, which for a field is the one
// in scan 1. Text that a page boundary cuts in two is not found, as checksum bytes stand between
// its halves.
static void replace_same_length(std::string& file, const std::string& from, const std::string& to)
{
    size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(from.size(), to.size());
    file.replace(at, from.size(), to);
    reseal_e57_pages(file);
}

// Both commands must refuse each file with exit code 1, and the message must say where in the file
// the trouble is.
TEST_F(CloudTool, BrokenE57FilesEndWithTheByteOffsetAndNoOutput)
{
    const std::string good = breakable_e57();
    // The cases change byte 1500 and cut the file at 2000, so it has to be longer than that.
    ASSERT_GT(good.size(), 2048u);
    // The first section's first packet sits right after the 48-byte header and the 32-byte
    // section header.
    const uint64_t first_packet = 80;
    struct Case {
        const char* what;
        std::string bytes;
        // A part of the expected message, including the offset where the case fixes it.
        const char* message;
    };
    std::vector<Case> cases;
    {
        std::string b = good;
        // This change is not sealed again, so the checksum is wrong. Byte 1500 lies in the second
        // page, 1024 to 2047, and the message gives the page's start.
        b[1500] = char(b[1500] ^ 0x10);
        cases.push_back({"a page whose checksum does not match", b,
                         "byte offset 1024: the checksum of the page at byte offset 1024 does "
                         "not match"});
    }
    cases.push_back({"a truncated file", good.substr(0, 2000),
                     "byte offset 2000: the file ends here, but its header says it is"});
    cases.push_back({"a file cut inside its header", good.substr(0, 30),
                     "byte offset 30: the file ends inside the 48-byte E57 header"});
    cases.push_back({"more records than the section can hold", breakable_e57(1000000000),
                     "claims 1000000000 records, more than its"});
    // A record takes 3 times 64 plus 60 bits, so four need 126 bytes. The second scan has 112
    // bytes of packets, and 136 with the filler packets: that is enough for the stated count by
    // size, so the lack of a fourth record shows only while reading. The first scan has 43 records
    // and meets the count.
    cases.push_back({"records that run out before their count", breakable_e57(4, true),
                     "the section ends after 3 of its 4 records"});
    {
        std::string b = good;
        // Offset 2 of a packet holds its length minus one, so 0xFFFF claims 65536 bytes.
        set_logical_u16(b, first_packet + 2, 0xFFFF);
        cases.push_back({"a packet longer than its section", b,
                         "byte offset 80: scan 1: the packet there is 65536 bytes long, past "
                         "the end of its section"});
    }
    {
        std::string b = good;
        // Offset 4 holds the number of streams, which must equal the four fields.
        set_logical_u16(b, first_packet + 4, 9);
        cases.push_back({"a packet with the wrong number of bytestreams", b,
                         "the data packet there has 9 bytestreams, but the records have 4"});
    }
    {
        std::string b = good;
        // Offset 6 holds the first stream's length. The packet keeps its own correct length, which
        // is far below 60000.
        set_logical_u16(b, first_packet + 6, 60000);
        cases.push_back({"a buffer length past the packet", b, "buffers run past its end"});
    }
    {
        std::string b = good;
        // The header's XML length starts at byte 32, low byte first. Setting its three lowest
        // bytes gives 0xFFFFFF, which is 16777215.
        b[32] = char(0xFF), b[33] = char(0xFF), b[34] = char(0xFF);
        reseal_e57_pages(b);
        cases.push_back({"an XML section past the end of the file", b,
                         "byte offset 32: the XML section's length 16777215"});
    }
    {
        std::string b = good;
        // Both numbers have 19 digits, but the new one is above 9223372036854775807, the largest
        // signed 64-bit value.
        replace_same_length(b, "maximum=\"1000000000000000000\"",
                            "maximum=\"9999999999999999999\"");
        cases.push_back({"a field range beyond 64 bits", b,
                         "pad's maximum \"9999999999999999999\" is not a 64-bit whole number"});
    }
    {
        std::string b = good;
        // The trailing spaces make up the length of the XML declaration it replaces.
        replace_same_length(b, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                            "<!DOCTYPE e57Root [<!ENTITY x 'y'>]>  ");
        cases.push_back({"a document type declaration", b,
                         "the XML section has a document type declaration"});
    }
    {
        std::string b = good;
        // The end tag no longer matches the open data3D element.
        replace_same_length(b, "</data3D>", "</data3X>");
        cases.push_back({"XML that is not well formed", b, "the XML section is not well formed"});
    }
    {
        std::string b = good;
        // With one of the three coordinates renamed, the set is incomplete, and there are no
        // spherical fields to take its place.
        replace_same_length(b, "cartesianY type", "cartesianQ type");
        cases.push_back({"records without a position", b,
                         "scan 1: its records have neither cartesianX, cartesianY and cartesianZ"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(at("bad.e57"), c.bytes);
        ToolRun run = convert("", "bad.e57", "out.bin");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("byte offset"), std::string::npos) << run.output;
        // All cases write to the same name, so an output left by one would also show up in those
        // after it.
        EXPECT_FALSE(file_exists(at("out.bin")));
        EXPECT_EQ(info("bad.e57").exit_code, 1);
    }
}

TEST_F(CloudTool, E57WithoutPointsIsDescribedButNotConverted)
{
    E57FixtureScan empty;
    empty.name = "empty";
    empty.fields = xyz(E57Kind::float32);
    // Its section is not needed, so an offset that points at none does not matter.
    std::string bytes = make_e57({empty}, {});
    // The first section starts right after the 48-byte header, hence the 48 in the XML. Two digits
    // replace two, as the helper demands.
    replace_same_length(bytes, "fileOffset=\"48\"", "fileOffset=\"00\"");
    write_bytes(at("empty.e57"), bytes);
    // A file without points is valid to info, which exits with 0, while convert has nothing to
    // write and fails.
    ToolRun described = info("empty.e57");
    EXPECT_EQ(described.exit_code, 0) << described.output;
    EXPECT_NE(described.output.find("points:  0"), std::string::npos) << described.output;
    EXPECT_NE(described.output.find("scan 1 \"empty\": 0 points"), std::string::npos)
        << described.output;
    ToolRun run = convert("", "empty.e57", "out.bin");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("no points were found"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(at("out.bin")));
}

// korvan-cloud under a 128 MB address-space limit (ulimit -v sets RLIMIT_AS for the shell and
// the tool it starts), so that a reader that grows with the nesting fails here. The sanitizers'
// builds reserve terabytes of address space for their shadow memory, so they run without it.
static ToolRun run_within_memory(const std::string& command)
{
    // GCC announces the address sanitizer with a macro and Clang through __has_feature, so both
    // are asked.
    bool sanitized = false;
#ifdef __SANITIZE_ADDRESS__
    sanitized = true;
#endif
#ifdef __has_feature
#if __has_feature(address_sanitizer)
    sanitized = true;
#endif
#endif
    // ulimit -v counts units of 1024 bytes, so 131072 is 128 MB. The && keeps the tool from
    // running without the limit if setting it fails.
    return run_tool(sanitized ? command : "ulimit -v 131072 && " + command);
}

// Each case puts extra XML around the same three points: some of it goes just past one of the
// reader's limits, some far past it, and some stays within them and must be read. info alone is
// run, under the memory limit.
TEST_F(CloudTool, HostileE57FilesAreRefusedOrReadWithinAMemoryLimit)
{
    E57FixtureScan scan;
    scan.name = "hostile";
    scan.fields = xyz(E57Kind::float64);
    scan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::string vector = "type=\"Vector\" allowHeterogeneousChildren=\"1\"";
    const std::string leaf = "<leaf type=\"Float\"/>";
    // Puts the XML in one of three places: after the prototype's fields, inside codecs, or
    // directly in the scan before its points. It works on a copy of the scan, so no case carries
    // over into another.
    auto with = [&](const std::string& prototype, const std::string& codecs,
                    const std::string& in_scan) {
        E57FixtureScan s = scan;
        s.limits_xml = in_scan;
        return make_e57({s}, {}, {prototype, codecs});
    };
    // The amounts are chosen around the limits in the messages below: 100,000 elements stay under
    // 262144 and 300,000 exceed it, while 1100 fields exceed 1024.
    std::string wide, fields, elements;
    for (int i = 0; i < 100000; ++i)
        wide += "<s type=\"Structure\"/>";
    for (int i = 0; i < 300000; ++i)
        elements += "<x/>";
    // The number in the name keeps the fields distinct.
    for (int i = 0; i < 1100; ++i)
        fields += "<f" + std::to_string(i) + " type=\"Float\"/>";
    // One level is enough here, as the name alone makes the path of the field inside it longer
    // than 1024 characters.
    std::string long_path = nested_xml(1, std::string(1100, 'p'), "type=\"Structure\"", leaf);
    std::string attributes = "<many";
    // Attributes a0 to a64 are one more than the limit of 64. Their names differ because XML does
    // not allow the same attribute twice in an element.
    for (int i = 0; i < 65; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "/>";
    const char* too_deep = "the XML section nests elements more than 1024 levels deep";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;   // nullptr: read, its three points described
    };
    // Two depth limits are told apart. 100 levels in a prototype are well within the XML's 1024
    // but past the 64 for a field's path, while 60 levels with no field inside are read. The
    // codecs nested 1,000 deep also stay under 1024 with the elements around them, so they are
    // refused for their content instead.
    const Case cases[] = {
        {"a prototype 100,000 Vectors deep", with(nested_xml(100000, "n", vector, leaf), "", ""),
         too_deep},
        {"a prototype 100 Vectors deep", with(nested_xml(100, "n", vector, leaf), "", ""),
         "n/n lies more than 64 structures deep"},
        {"a prototype 60 Vectors deep", with(nested_xml(60, "n", vector, ""), "", ""), nullptr},
        {"codecs 100,000 Vectors deep", with("", nested_xml(100000, "n", vector, leaf), ""),
         too_deep},
        {"codecs 1,000 Vectors deep", with("", nested_xml(1000, "n", vector, leaf), ""),
         "its points use a codec other than bit packing"},
        {"a scan in /data3D with an element 100,000 Structures deep",
         with("", "", nested_xml(100000, "s", "type=\"Structure\"", "")), too_deep},
        {"a prototype of 100,000 empty Structures beside its fields", with(wide, "", ""),
         nullptr},
        {"a prototype of 1,100 more fields", with(fields, "", ""),
         "its records have more than 1024 fields"},
        {"a field under a Structure of an 1,100-character name", with(long_path, "", ""),
         "has a path longer than 1024 characters"},
        {"a scan with 300,000 elements", with("", "", elements),
         "the XML section describes more than 262144 elements"},
        {"an element of 65 attributes", with("", "", attributes),
         "the element <many> has more than 64 attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(at("hostile.e57"), c.bytes);
        ToolRun run = run_within_memory(cloud_tool + " info '" + at("hostile.e57") + "'");
        // The added structures hold no field, so the scan must still be described with its three
        // points.
        if (!c.message) {
            EXPECT_EQ(run.exit_code, 0) << run.output;
            EXPECT_NE(run.output.find("scan 1 \"hostile\": 3 points"), std::string::npos)
                << run.output;
            continue;
        }
        // A refusal has to be the tool's own error with its message and offset, which a crash or
        // running out of memory would not give.
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("byte offset"), std::string::npos) << run.output;
    }
}
