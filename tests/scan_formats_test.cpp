// tests/scan_formats_test.cpp: korvan-cloud on what scanners write: LAS (and LAZ refused), PCD in
// its three encodings, PTS, formats told by content, PLY with sloppy faces, errors and info.
#include <cmath>
#include <cstring>

#include "cloud_tool_fixture.h"
#include "scan_fixtures.h"

// Runs the korvan-cloud tool on scan files and checks its exit code, its messages and the points
// it writes. A test typically writes an input into its folder, runs convert or info on it and
// reads the result back with read_cloud. Most inputs come from make_las, make_pcd or literal text;
// the LAZ ones are files from the test data, some with bytes changed. Colours are compared
// exactly, except greys made from intensity, which may be one level off, and ramp colours, which
// are compared with what height_ramp gives for the same input.
static size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches are counted as well.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

struct Rgb {
    unsigned char red, green, blue;
};

static void expect_colour(const CloudPoint& p, Rgb c)
{
    EXPECT_EQ(p.red, c.red);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.blue, c.blue);
}

// A grey within a level of `level` (the stretch's limits are read to a histogram bin's width).
static void expect_grey(const CloudPoint& p, int level)
{
    // Red alone is compared with the level; the other two channels must equal red exactly, so a
    // tint fails even within the tolerance.
    EXPECT_NEAR(p.red, level, 1);
    EXPECT_EQ(p.green, p.red);
    EXPECT_EQ(p.blue, p.red);
}

static void expect_same_colours(const std::vector<CloudPoint>& got,
                                const std::vector<CloudPoint>& want)
{
    // Stops this helper when the sizes differ, since the loop would index past the shorter vector.
    // The calling test continues.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        expect_colour(got[i], {want[i].red, want[i].green, want[i].blue});
}

// Three points the show keeps and one the file withholds. The 16-bit colours and intensities
// become (255, 100, 51), (0, 1, 2) and (50, 0, 255): value / 257, rounded; the 8-bit ones are
// those bytes stored as they are.
static std::vector<LasPoint> las_points(bool sixteen_bit)
{
    // The withheld point is third, so the kept ones are 0, 1 and 3. The last one holds the
    // extremes of a 32-bit coordinate; the minimum is written as a subtraction because 2147483648
    // by itself does not fit an int. 12979 and 12978 lie on either side of a rounding border:
    // divided by 257 they give 50.502 and 50.498, so 51 and 50.
    std::vector<LasPoint> points = {
        {1000, -2000, 300, 65535, 65535, 25700, 12979, false},
        {-5, 7, 123456, 25700, 0, 257, 514, false},
        {9, 9, 9, 65535, 65535, 65535, 65535, true},
        {2147483647, -2147483647 - 1, 1, 12979, 12978, 0, 65535, false},
    };
    if (!sixteen_bit)
        for (LasPoint& p : points) {
            uint16_t* values[] = {&p.intensity, &p.red, &p.green, &p.blue};
            // Adding 128 before the division rounds to nearest: (12979 + 128) / 257 = 51, while
            // 12978 gives 50. The sum is computed as int, so 65535 + 128 does not wrap and gives
            // 255.
            for (uint16_t* v : values)
                *v = uint16_t((*v + 128) / 257);
        }
    return points;
}

// In the order of the kept points, which is also the order in which the tool must write them.
static const Rgb las_colours[] = {{255, 100, 51}, {0, 1, 2}, {50, 0, 255}};
// The intensities 255, 100 and 51 (or 257 times those) stretched over their own range: the
// lightest grey, the darkest, and one a quarter of the way up lifted by the gamma.
static const int las_greys[] = {240, 159, 112};

// Takes the same four points through LAS 1.0 to 1.4. The 8-bit and 16-bit variants must give
// identical colours, so the tool has to work out from the values which of the two a file uses.
TEST_F(CloudTool, LasPointFormatsThroughScaleAndOffsetWithTheirColours)
{
    struct Case {
        int minor, format;
        bool sixteen_bit;
    };
    // Formats 0, 1 and 6 have no colour and are expected in grey from their intensities; 2, 3, 7
    // and 8 are expected in their own colours.
    const Case cases[] = {
        {0, 0, true}, {1, 1, false}, {2, 2, false}, {2, 2, true}, {3, 3, true},
        {4, 6, true}, {4, 7, false}, {4, 7, true},  {4, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LAS 1." << c.minor << " format " << c.format
                                        << (c.sixteen_bit ? " 16-bit" : " 8-bit"));
        LasLayout layout;
        layout.minor = c.minor;
        layout.format = c.format;
        // Scale and offset differ between the axes, so mixing up two of them shows in the
        // coordinates.
        layout.scale[0] = 0.01, layout.scale[1] = 0.001, layout.scale[2] = 0.5;
        layout.offset[0] = 100, layout.offset[1] = -50, layout.offset[2] = 2;
        // Makes the format 3 records 34 + 3 = 37 bytes long, so the reader must step by the
        // header's record length and not by the format's usual size.
        layout.extra_bytes = c.format == 3 ? 3 : 0;
        std::vector<LasPoint> source = las_points(c.sixteen_bit);
        write_bytes(at("scan.las"), make_las(layout, source));
        ToolRun run = convert("", "scan.las", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("left out 1 points that the file flags as withheld"),
                  std::string::npos) << run.output;
        std::vector<CloudPoint> p = read_cloud(at("out.bin"));
        ASSERT_EQ(p.size(), 3u);
        const LasPoint* kept[] = {&source[0], &source[1], &source[3]};
        bool coloured = c.format == 2 || c.format == 3 || c.format >= 7;
        for (size_t i = 0; i < 3; ++i) {
            // The expected value is computed in double and rounded once to float: 1000 x 0.01 +
            // 100 = 110. Single precision throughout could not hold the last point's 2147483647
            // exactly.
            EXPECT_EQ(p[i].x, float(kept[i]->x * 0.01 + 100));
            EXPECT_EQ(p[i].y, float(kept[i]->y * 0.001 - 50));
            EXPECT_EQ(p[i].z, float(kept[i]->z * 0.5 + 2));
            // The second intensity, 100, lies (100 - 51) / (255 - 51) = 0.24 of the way up. A
            // straight line from 112 to 240 would give 143; the expected 159 includes the lift of
            // the gamma.
            if (coloured)
                expect_colour(p[i], las_colours[i]);
            else
                expect_grey(p[i], las_greys[i]);
        }
    }
}

// Combines what an older reader would stumble over: a 32-bit count of 0, longer point records and
// data after the last point.
TEST_F(CloudTool, Las14ReadsPastExtendedRecordsAndExtraBytesWithA64BitCount)
{
    LasLayout layout;
    layout.minor = 4;
    layout.format = 7;
    layout.extra_bytes = 9;
    // The record takes 60 + 300 = 360 bytes after the points, exactly eight more records of 36 + 9
    // bytes. A reader that went on to the end of the file instead of stopping at the count would
    // find points there.
    layout.extended_record = true;
    layout.legacy_count = false;
    write_bytes(at("scan.las"), make_las(layout, las_points(true)));
    ToolRun run = convert("", "scan.las", "out.bin");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::vector<CloudPoint> p = read_cloud(at("out.bin"));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].z, float(123456 * 0.01));
    expect_colour(p[2], las_colours[2]);

    // Without colour and with every intensity 0, the points take the height ramp.
    layout.format = 6;
    std::vector<LasPoint> dark = las_points(true);
    // Equal intensities leave no range to stretch, so the tool has to fall back to colouring by
    // height.
    for (LasPoint& point : dark)
        point.intensity = 0;
    write_bytes(at("dark.las"), make_las(layout, dark));
    ASSERT_EQ(convert("", "dark.las", "dark.bin").exit_code, 0);
    expect_same_colours(read_cloud(at("dark.bin")), height_ramp("dark.las"));
}

// Between about 4.2 and 8.4 million, neighbouring floats are 0.5 apart, so coordinates near
// 6000000 lose their millimetres unless the centre is subtracted before the rounding to float.
TEST_F(CloudTool, GeoreferencedLasKeepsMillimetresWithCentreAndWarnsWithout)
{
    LasLayout layout;
    layout.format = 2;
    layout.scale[0] = layout.scale[1] = layout.scale[2] = 0.001;
    layout.offset[0] = 6000000, layout.offset[1] = 5500000, layout.offset[2] = 100;
    const std::vector<LasPoint> source = {
        {123, 0, 1, 0, 0, 0, 0, false},
        {4567, 999, 20000, 0, 0, 0, 0, false},
        {10001, 2, 5, 0, 0, 0, 0, false},
    };
    write_bytes(at("city.las"), make_las(layout, source));
    ToolRun centred = convert("--centre", "city.las", "centred.bin");
    ASSERT_EQ(centred.exit_code, 0) << centred.output;
    // Once centred, the coordinates are a few metres at most, so there is no loss of precision to
    // warn about.
    EXPECT_EQ(centred.output.find("warning"), std::string::npos) << centred.output;
    std::vector<CloudPoint> p = read_cloud(at("centred.bin"));
    ASSERT_EQ(p.size(), 3u);
    // The middle of the bounds, in stored units: x (123 + 10001) / 2, y 999 / 2, z 20001 / 2.
    for (size_t i = 0; i < 3; ++i) {
        // The first point's x becomes (123 - 5062) x 0.001 = -4.939. The tolerance of a thousandth
        // of a millimetre would catch a subtraction done after the rounding.
        EXPECT_NEAR(p[i].x, (source[i].x - 5062.0) * 0.001, 1e-6);
        EXPECT_NEAR(p[i].y, (source[i].y - 499.5) * 0.001, 1e-6);
        EXPECT_NEAR(p[i].z, (source[i].z - 10000.5) * 0.001, 1e-6);
    }
    // The longest side is z, with 20000 - 1 = 19999 stored units, and it is scaled to 20.
    ToolRun fitted = convert("--centre --fit 20", "city.las", "fitted.bin");
    ASSERT_EQ(fitted.exit_code, 0) << fitted.output;
    p = read_cloud(at("fitted.bin"));
    ASSERT_EQ(p.size(), 3u);
    // The lowest point lands at -9999.5 / 19999 x 20 = -10. The second point's x is divided by the
    // same 19999, which shows that one factor serves all three axes.
    EXPECT_NEAR(p[0].z, (1 - 10000.5) / 19999.0 * 20, 1e-6);
    EXPECT_NEAR(p[1].x, (4567 - 5062.0) / 19999.0 * 20, 1e-6);

    // Without centring the conversion still succeeds; the loss of precision is a warning that
    // names the option to use.
    ToolRun plain = convert("", "city.las", "plain.bin");
    ASSERT_EQ(plain.exit_code, 0) << plain.output;
    EXPECT_NE(plain.output.find("warning"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("--centre"), std::string::npos) << plain.output;
}

TEST_F(CloudTool, LazConvertsAndInfoNamesItsCompressionAndChunks)
{
    const std::vector<unsigned char> bytes = file_bytes(std::string(KORVAN_TEST_DATA) +
                                                        "/laszip-generated.laz");
    const std::string laz(bytes.begin(), bytes.end());
    // Stops here when the test data could not be read, before an empty input causes misleading
    // failures further on.
    ASSERT_FALSE(laz.empty());
    write_bytes(at("city.laz"), laz);
    ToolRun run = convert("--centre", "city.laz", "out.bin");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(read_cloud(at("out.bin")).size(), 1065u);
    ToolRun described = info("city.laz");
    EXPECT_EQ(described.exit_code, 0) << described.output;
    // Two of these strings are joined from adjacent literals, so the list has five entries. With
    // 1065 points and chunks of 50000, one chunk is right.
    for (const char* line : {"format:  LAZ 1.2, point format 3",
                             "storage: LASzip 2.0r1, pointwise chunks of 50000 points; items "
                             "POINT10 v2, GPSTIME11 v2, RGB12 v2; 1 chunk",
                             "points:  1065", "bounds:  x 635619.85 to 638982.55",
                             "colours: red, green and blue (16 bits each), values 39 to 249"})
        EXPECT_NE(described.output.find(line), std::string::npos) << line << "\n" << described.output;

    // Marked as LAZ without the LASzip record that says how; a record that is not LASzip's
    // layout; a file cut inside its points: exit 1, the place, and no output.
    LasLayout layout;
    layout.format = 3;
    layout.compressed_bit = true;
    // The format byte becomes 3 | 0x80 = 0x83, while no record describes the compression.
    std::string bit_only = make_las(layout, las_points(true));
    // Cleared again, so the second file carries the LASzip record without the marked format byte
    // and must be refused because of the record.
    layout.compressed_bit = false;
    layout.laszip_record = true;
    std::string bad_record = make_las(layout, las_points(true));
    struct Case {
        const char* file;
        std::string content, message;
    } cases[] = {
        {"bit.laz", bit_only, "byte offset 104: the point format byte says the points are compressed"},
        {"record.laz", bad_record, "the LASzip compressor 514 is not one korvan-cloud reads"},
        {"cut.laz", laz.substr(0, 9000), "byte offset 9000: chunk 1 of 1: the compressed points end early"},
    };
    // The number 514 in the second message is the first two filler bytes of make_las's record,
    // 0x02 0x02. The third file ends at byte 9000, which is the offset its message must give.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(at(c.file), c.content);
        ToolRun bad = convert("", c.file, "bad.bin");
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
        // A failed conversion must not leave a partial cloud that could be taken for a result.
        EXPECT_FALSE(file_exists(at("bad.bin")));
        EXPECT_EQ(info(c.file).exit_code, 1);
    }
}

TEST_F(CloudTool, LazPointsOutsideTheHeadersBoundsAreCountedInOneWarningAndKept)
{
    auto real = [](const char* name) {
        std::vector<unsigned char> bytes = file_bytes(std::string(KORVAN_TEST_DATA) + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    };
    // laszip-generated.laz: 1065 points, x from 635619.85 to 638982.55 in steps of 0.01; the
    // header's maximum x is at byte 179, its minimum x at 187.
    const std::string laz = real("laszip-generated.laz");
    ASSERT_FALSE(laz.empty());
    // Works on a fresh copy of the file, so no case builds on another's bounds. The maximum is
    // stored before the minimum, hence the order of the offsets.
    auto with_x_bounds = [&](double low, double high) {
        std::string bytes = laz;
        std::memcpy(&bytes[179], &high, 8);
        std::memcpy(&bytes[187], &low, 8);
        return bytes;
    };
    std::string zeros = laz;
    // Covers six doubles, the maximum and minimum of all three axes: 227 - 179 = 48 bytes.
    std::fill(zeros.begin() + 179, zeros.begin() + 227, '\0');
    // Bytes changed near the end of split-1.laz's first chunk decode to 8 points far off,
    // without an error (LAZ has no checksum).
    std::string corrupt = real("split-1.laz");
    // Guards the writes below against a test file that is missing or shorter than expected.
    ASSERT_GT(corrupt.size(), 231304u);
    // XOR with a nonzero value changes each of the four bytes whatever it held.
    for (size_t i = 231300; i < 231304; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t points;
        const char* warning;   // nullptr: none
        const char* bounds;    // the header's bounds and the points' reach, as the warning gives them
    };
    // In the second case the header's maximum is 0.005 below the largest x, half of the 0.01 step,
    // which may be mere rounding and must not warn. Bounds of all zeros count as not filled in and
    // so are not compared with the points.
    const Case cases[] = {
        {"the bounds as written", laz, 1065, nullptr, nullptr},
        {"a maximum half a step below the largest x", with_x_bounds(635619.85, 638982.545), 1065,
         nullptr, nullptr},
        {"bounds below every point (a header left stale)", with_x_bounds(635000, 635001), 1065,
         "warning: 1065 points", "(the header gives x 635000 to 635001, the points reach up to "
         "638982.55): the header's bounds may be out of date, or a chunk damaged"},
        {"bounds the writer left at 0", zeros, 1065, nullptr, nullptr},
        {"a corrupt chunk", corrupt, 122893, "warning: 8 points",
         "(the header gives x 515393 to 515400.0017, the points reach down to 515139.2685; "
         "y 4918340.364 to 4918365, the points reach down to 4910271.86)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(at("scan.laz"), c.bytes);
        // Both runs finish before the loop body starts, so out.bin is there for the check after
        // the loop. convert and info must give the same warning.
        for (ToolRun run : {convert("--centre", "scan.laz", "out.bin"), info("scan.laz")}) {
            EXPECT_EQ(run.exit_code, 0) << run.output;
            size_t found = run.output.find("lie outside its header's bounds");
            if (!c.warning) {
                EXPECT_EQ(found, std::string::npos) << run.output;
                // Skips the checks of the warning's text; the point count after the loop still
                // applies.
                continue;
            }
            // The whole sentence is compared, from the count to the bounds and the reach of the
            // points, so a wrong figure in any part fails.
            EXPECT_NE(run.output.find(std::string("korvan-cloud: ") + c.warning + " of " +
                                      at("scan.laz") + " lie outside its header's bounds " +
                                      c.bounds),
                      std::string::npos) << run.output;
            // Starts behind the first hit, so a second line of the same kind would be found.
            EXPECT_EQ(run.output.find(std::string("lie outside"), found + 1), std::string::npos)
                << "one line only\n" << run.output;
        }
        // Points outside the bounds are reported but not dropped, so the count stays that of the
        // whole file.
        EXPECT_EQ(read_cloud(at("out.bin")).size(), c.points);
    }
}

TEST_F(CloudTool, LazReadOnceOrTwiceGivesTheSamePoints)
{
    // One input is read with the next pass's first chunks decoded ahead by the workers; two
    // inputs are each decoded afresh in every pass. Both must give the same points.
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"split-1.laz", "--centre"},
        {"split-1.laz", "--centre --spacing 0.5 --max-points 900"},
        {"1.2-with-color.copc.laz", "--centre"},
        {"1.2-with-color.copc.laz", "--centre --spacing 0.5 --max-points 900"},
    };
    for (const Case& c : cases) {
        const std::string options = c.options;
        SCOPED_TRACE(std::string(c.name) + " " + options);
        const std::vector<unsigned char> bytes =
            file_bytes(std::string(KORVAN_TEST_DATA) + "/" + c.name);
        // The same bytes under two names: whatever the pair gives can be predicted from the single
        // run.
        write_bytes(at("a.laz"), std::string(bytes.begin(), bytes.end()));
        write_bytes(at("b.laz"), std::string(bytes.begin(), bytes.end()));
        ToolRun one = run_tool(cloud_tool + " convert " + options + " '" + at("a.laz") + "' '" +
                               at("one.bin") + "'");
        ASSERT_EQ(one.exit_code, 0) << one.output;
        // Written out as a full command because it takes two inputs before the output. The quotes
        // keep each path one word for the shell.
        ToolRun pair = run_tool(cloud_tool + " convert " + options + " '" + at("a.laz") +
                                "' '" + at("b.laz") + "' '" + at("pair.bin") + "'");
        ASSERT_EQ(pair.exit_code, 0) << pair.output;
        std::vector<CloudPoint> single = read_cloud(at("one.bin"));
        std::vector<CloudPoint> both = read_cloud(at("pair.bin"));
        // Two empty results would compare as equal, so at least one point is required.
        ASSERT_GT(single.size(), 0u);
        // Identical inputs have the same bounds together as alone, so the centre does not move.
        // Nothing is thinned out here, so the pair's result is the single result twice, a.laz's
        // points first.
        if (options == "--centre") {
            ASSERT_EQ(both.size(), 2 * single.size());
            for (size_t half = 0; half < 2; ++half)
                EXPECT_EQ(std::memcmp(single.data(), both.data() + half * single.size(),
                                      single.size() * sizeof(CloudPoint)), 0)
                    << "half " << half;
        } else {
            // The same cubes are taken from both copies: the first copy's points.
            ASSERT_EQ(both.size(), single.size());
            EXPECT_EQ(std::memcmp(single.data(), both.data(),
                                  single.size() * sizeof(CloudPoint)), 0);
        }
    }
}

// Runs three encodings by four ways of giving colour, twelve files in all, with the same points
// expected from each.
TEST_F(CloudTool, PcdInEachEncodingWithPackedOrSeparateColours)
{
    // The second point has no valid x and must be left out, so the kept ones are 0, 2 and 3.
    // Values such as 0.1 have no exact binary form and test that the text form loses nothing.
    const std::vector<PcdPoint> source = {
        {1.5f, -2.25f, 3.0f, 255, 0, 12},
        {NAN, 1, 1, 1, 1, 1},
        {1e-3f, 12345.5f, -7.0f, 1, 2, 3},
        {0.1f, 0.2f, 0.3f, 128, 64, 200},
    };
    const Rgb colours[] = {{255, 0, 12}, {1, 2, 3}, {128, 64, 200}};
    for (PcdData data : {PcdData::ascii, PcdData::binary, PcdData::compressed})
        for (PcdColour colour : {PcdColour::none, PcdColour::packed_float, PcdColour::packed_uint,
                                 PcdColour::separate}) {
            SCOPED_TRACE(testing::Message() << "data " << int(data) << " colour " << int(colour));
            write_bytes(at("scan.pcd"), make_pcd(data, colour, source));
            ToolRun run = convert("", "scan.pcd", "out.bin");
            ASSERT_EQ(run.exit_code, 0) << run.output;
            EXPECT_NE(run.output.find("left out 1 points whose position is not a finite"),
                      std::string::npos) << run.output;
            std::vector<CloudPoint> p = read_cloud(at("out.bin"));
            ASSERT_EQ(p.size(), 3u);
            if (colour == PcdColour::none)
                expect_same_colours(p, height_ramp("scan.pcd"));
            const PcdPoint* kept[] = {&source[0], &source[2], &source[3]};
            for (size_t i = 0; i < 3; ++i) {
                // Exact comparison is possible because no scaling takes place: the bits from the
                // file must reach the output unchanged.
                EXPECT_EQ(p[i].x, kept[i]->x);
                EXPECT_EQ(p[i].y, kept[i]->y);
                EXPECT_EQ(p[i].z, kept[i]->z);
                if (colour != PcdColour::none)
                    expect_colour(p[i], colours[i]);
            }
        }
}

// The number of columns tells what a line holds: three for a position, four with intensity, seven
// with colour as well.
TEST_F(CloudTool, PtsWithAndWithoutColourInOneOrMoreBlocks)
{
    // Without colour or intensity the points take the height ramp; with intensity, the
    // lightest of the greys.
    struct Case {
        const char* content;
        float last_z;
        Rgb last;
        bool ramp;
    };
    // The second case has Windows line ends and takes its grey from the intensities; in the third
    // the file's colour wins over them. The fourth has two blocks with a count each and a blank
    // line between, giving three points in all.
    const Case cases[] = {
        {"3\n1 2 3\n4 5 6\n7 8 9.5\n", 9.5f, {}, true},
        {"2\r\n1 2 3 -1024\r\n4 5 6 2047\r\n", 6, {240, 240, 240}, false},
        {"2\n1 2 3 -100 255 0 10\n4 5 6 7 1 2 3\n", 6, {1, 2, 3}, false},
        {"1\n1 2 3 0 9 9 9\n\n2\n4 5 6 0 9 9 9\n7 8 -9 0 10 20 30\n", -9, {10, 20, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        write_bytes(at("scan.pts"), c.content);
        ToolRun run = convert("", "scan.pts", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<CloudPoint> p = read_cloud(at("out.bin"));
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p[0].x, 1.0f);
        EXPECT_EQ(p[0].z, 3.0f);
        // The last point comes from the end of the file, so this fails when a later block is
        // skipped or appended wrongly.
        EXPECT_EQ(p.back().z, c.last_z);
        if (c.ramp)
            expect_same_colours(p, height_ramp("scan.pts"));
        else
            expect_colour(p.back(), c.last);
    }
}

// 101 points along x whose intensities rise evenly from `low` by `step`, as each format writes
// them; the last one's is `last` instead.
enum class IntensityFile { las, las_rgb, pts, ply, pcd };

// The LAS kinds go through make_las, where the intensity is cut to a whole 16-bit number. The text
// kinds differ in their headers but share the point lines.
static std::string intensity_scan(IntensityFile kind, double low, double step, double last)
{
    const int n = 101;
    // Point 100 takes last instead of the next step. With low 0, step 2 and last 200 the row
    // simply continues; with step 3 and last 65535 the end is an outlier.
    auto value = [&](int i) { return i == n - 1 ? last : low + step * i; };
    std::string text;
    if (kind == IntensityFile::las || kind == IntensityFile::las_rgb) {
        std::vector<LasPoint> points;
        // With the default scale of 0.01 a stored i x 100 is x = i, as in the text kinds. Red
        // reaches 60000 at most and still fits 16 bits.
        for (int i = 0; i < n; ++i)
            points.push_back({i * 100, 0, 0, uint16_t(value(i)), uint16_t(i * 600), 1000, 0,
                              false});
        LasLayout layout;
        // Format 1 has no place for colour, so make_las drops the red and green given above;
        // format 2 keeps them.
        layout.format = kind == IntensityFile::las ? 1 : 2;
        return make_las(layout, points);
    }
    if (kind == IntensityFile::pts)
        text = std::to_string(n) + "\n";
    if (kind == IntensityFile::ply)
        text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
               "\nproperty float x\nproperty float y\nproperty float z\nproperty float "
               "intensity\nend_header\n";
    if (kind == IntensityFile::pcd)
        text = "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z intensity\nSIZE 4 4 4 4\nTYPE F F F F\n"
               "COUNT 1 1 1 1\nWIDTH " + std::to_string(n) + "\nHEIGHT 1\nPOINTS " +
               std::to_string(n) + "\nDATA ascii\n";
    char line[80];
    // Puts x at i and the other two coordinates at 0, followed by the intensity.
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%d 0 0 %.9g\n", i, value(i));
        text += line;
    }
    return text;
}

TEST_F(CloudTool, IntensityGreysStretchOverTheScansOwnValues)
{
    // The dimmest and brightest 1% are held at the ends (points 0 and 1 at the darkest grey,
    // 99 and 100 at the lightest), and the middle point is lifted by the gamma: the same greys
    // whatever the scale the file writes its intensities in, in the default colours and with
    // --colour intensity alike.
    struct Case {
        const char* what;
        IntensityFile kind;
        double low, step, last;
    };
    // In the third case a plain stretch from 3 to 65535 would leave the other points almost
    // equally dark. With the ends held at points 1 and 99, that is 6 and 300, the middle value 153
    // lies exactly halfway, as in the other cases.
    const Case cases[] = {
        {"8-bit values in LAS's 16-bit field", IntensityFile::las, 0, 2, 200},
        {"the full 16 bits", IntensityFile::las, 0, 514, 51400},
        {"sparse low values with one return at 65535", IntensityFile::las, 3, 3, 65535},
        {"PTS from -2048 to 2047", IntensityFile::pts, -2048, 40.95, 2047},
        {"PLY's intensity from 0 to 1", IntensityFile::ply, 0, 0.01, 1},
        {"PCD's intensity field", IntensityFile::pcd, 10, 10, 1010},
    };
    // Point 50 is halfway along the range, where a straight line from 112 to 240 would give 176;
    // 191 includes the lift of the gamma.
    const std::pair<size_t, int> greys[] = {{0, 112}, {1, 112}, {50, 191}, {99, 240}, {100, 240}};
    for (const Case& c : cases)
        for (const char* options : {"", "--colour intensity"}) {
            SCOPED_TRACE(std::string(c.what) + " " + options);
            // The neutral file name gives no hint of the format, so the tool must tell it from the
            // content.
            write_bytes(at("lit.scan"), intensity_scan(c.kind, c.low, c.step, c.last));
            ToolRun run = convert(options, "lit.scan", "grey.bin");
            ASSERT_EQ(run.exit_code, 0) << run.output;
            std::vector<CloudPoint> p = read_cloud(at("grey.bin"));
            ASSERT_EQ(p.size(), 101u);
            for (auto [point, level] : greys) {
                SCOPED_TRACE(testing::Message() << "point " << point);
                expect_grey(p[point], level);
            }
            EXPECT_NE(run.output.find("grey from intensity: stretched from"), std::string::npos)
                << run.output;
        }

    // One value everywhere: the default takes the height ramp, --colour intensity the lightest
    // grey.
    write_bytes(at("flat.las"), intensity_scan(IntensityFile::las, 700, 0, 700));
    // All intensities are 700, so there is no range to stretch.
    ASSERT_EQ(convert("", "flat.las", "flat.bin").exit_code, 0);
    expect_same_colours(read_cloud(at("flat.bin")), height_ramp("flat.las"));
    // Asked for by name, intensity is used even without a range. This overwrites the flat.bin of
    // the run before.
    ASSERT_EQ(convert("--colour intensity", "flat.las", "flat.bin").exit_code, 0);
    for (const CloudPoint& point : read_cloud(at("flat.bin")))
        expect_grey(point, 240);

    // A file with its own colour keeps it exactly, whatever its intensities.
    write_bytes(at("rgb.las"), intensity_scan(IntensityFile::las_rgb, 0, 514, 51400));
    ASSERT_EQ(convert("", "rgb.las", "rgb.bin").exit_code, 0);
    std::vector<CloudPoint> rgb = read_cloud(at("rgb.bin"));
    ASSERT_EQ(rgb.size(), 101u);
    // Red is i x 600 / 257 rounded, so point 100 gets 60000 / 257 = 233. Green is 1000 / 257 =
    // 3.9, rounded to 4.
    for (size_t i = 0; i < rgb.size(); ++i)
        expect_colour(rgb[i], {(unsigned char)std::lround(double(i) * 600 / 257), 4, 0});
}

TEST_F(CloudTool, FormatsAreKnownByContentAndOtherBinaryIsNamedAsSuch)
{
    write_bytes(at("scan.txt"), make_las(LasLayout{}, las_points(false)));
    EXPECT_EQ(convert("", "scan.txt", "las.bin").exit_code, 0);
    write_bytes(at("scan.xyz"), make_pcd(PcdData::binary, PcdColour::packed_uint,
                                         {{1, 2, 3, 4, 5, 6}}));
    ToolRun pcd = convert("", "scan.xyz", "pcd.bin");
    ASSERT_EQ(pcd.exit_code, 0) << pcd.output;
    // at(0) throws when the cloud is empty, where an index would read past its end.
    expect_colour(read_cloud(at("pcd.bin")).at(0), {4, 5, 6});

    // The first two bytes are letters and could begin a text file. The byte 0x03 at offset 2 is
    // the first that cannot, and that is the place the message must name.
    std::string junk = "PK\x03\x04";
    junk += std::string(100, '\x01');
    write_bytes(at("archive.zip"), junk);
    ToolRun zip = convert("", "archive.zip", "out.bin");
    EXPECT_EQ(zip.exit_code, 1);
    EXPECT_NE(zip.output.find("not a format korvan-cloud reads"), std::string::npos) << zip.output;
    EXPECT_NE(zip.output.find("LAS"), std::string::npos);
    EXPECT_NE(zip.output.find("byte offset 2"), std::string::npos) << zip.output;
    EXPECT_FALSE(file_exists(at("out.bin")));
}

// Faces are not needed for a point cloud, so once the vertices are read, trouble in what follows
// earns a note and not an error.
TEST_F(CloudTool, PlyFacesThatBreakTheirHeaderDoNotStopTheVertices)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                               "property float y\nproperty float z\nelement face 2\n"
                               "property list uchar int vertex_indices\nend_header\n";
    const std::string binary_header =
        "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
        "property float y\nproperty float z\nelement face 5\n"
        "property list uchar int vertex_indices\nend_header\n";
    // One vertex at the origin, then a face whose count byte 0xff promises 255 indices, or 1020
    // bytes, with two bytes left in the file.
    std::string binary = binary_header + std::string(12, '\0') + "\xff\x01\x02";
    struct Case {
        const char* file;
        std::string content;
    };
    // The first file has more numbers on its face lines than the list announces; the second has a
    // word where the count belongs, and one face line of two.
    const Case cases[] = {
        {"extra.ply", header + "1 2 3\n4 5 6\n3 0 1 1 0.5 0.5 0.5\n3 0 1 1 0.5 0.5 0.5\n"},
        {"words.ply", header + "1 2 3\n4 5 6\nf 1 2 3\n"},
        {"binary.ply", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(at(c.file), c.content);
        ToolRun run = convert("", c.file, "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // One note per file, even when both of its faces are broken as in extra.ply.
        EXPECT_EQ(occurrences(run.output, "note:"), 1u) << run.output;
        EXPECT_FALSE(read_cloud(at("out.bin")).empty());
    }
    // Elements before the vertices must still be read exactly.
    write_bytes(at("before.ply"), "ply\nformat ascii 1.0\nelement face 1\n"
                                  "property list uchar int vertex_indices\nelement vertex 1\n"
                                  "property float x\nproperty float y\nproperty float z\n"
                                  "end_header\n3 0 1 2 7\n1 2 3\n");
    ToolRun before = convert("", "before.ply", "out2.bin");
    EXPECT_EQ(before.exit_code, 1);
    EXPECT_NE(before.output.find("line 10"), std::string::npos) << before.output;
}

TEST_F(CloudTool, BadScansNameTheFileAndThePlace)
{
    LasLayout layout;
    std::string las = make_las(layout, las_points(false));
    // Format 0 records take 20 bytes and nothing follows the four points, so their start can be
    // counted back from the end.
    const size_t first_point = las.size() - 4 * 20;
    std::vector<LasPoint> hidden = las_points(false);
    for (LasPoint& point : hidden)
        point.withheld = true;
    std::string old_version = las, short_record = las, corrupt_lzf;
    // Byte 24 is the major version, which make_las sets to 1.
    old_version[24] = 2;
    // The low byte of the record length: 19 is one less than format 0 needs for its own fields.
    short_record[105] = 19;
    std::string pcd_binary = make_pcd(PcdData::binary, PcdColour::separate,
                                      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
    std::string pcd_ascii = make_pcd(PcdData::ascii, PcdColour::none, {{1, 2, 3.25f, 0, 0, 0}});
    // Searches from the end, so the number replaced is the one in the point's line and not
    // something in the header.
    pcd_ascii.replace(pcd_ascii.rfind("3.25"), 4, "three");
    corrupt_lzf = make_pcd(PcdData::compressed, PcdColour::none, {{1, 2, 3, 0, 0, 0}});
    // The marker is 18 characters long with its line end, so block is the first byte after the
    // DATA line. The two sizes take 8 bytes, and the LZF data follows them.
    const size_t block = corrupt_lzf.find("binary_compressed\n") + 18;
    corrupt_lzf[block + 8] = char(0xE0);  // a back reference before the first byte
    struct Case {
        const char* file;
        std::string content;
        std::string place;
    };
    // The offset is that of the record which could not be read, not of the file's end: cutting 10
    // bytes from the LAS file breaks its fourth point, 3 x 20 = 60 bytes in. A binary PCD record
    // here takes 12 + 16 + 3 + 2 = 33 bytes, so the cut second point starts 33 bytes before the
    // full file's end.
    const Case cases[] = {
        {"cut.las", las.substr(0, las.size() - 10), "byte offset " + std::to_string(first_point + 60)},
        {"header.las", las.substr(0, 200), "byte offset 200"},
        {"version.las", old_version, "byte offset 24"},
        {"record.las", short_record, "byte offset 105"},
        {"cut.pcd", pcd_binary.substr(0, pcd_binary.size() - 3),
         "byte offset " + std::to_string(pcd_binary.size() - 33)},
        {"word.pcd", pcd_ascii, "line 12"},
        {"lzf.pcd", corrupt_lzf, "byte offset " + std::to_string(block + 8)},
        {"noz.pcd", "VERSION 0.7\nFIELDS x y\nPOINTS 0\nDATA ascii\n", "x, y and z"},
        {"fields.pcd", "FIELDS x y z\nSIZE 4 4\nDATA ascii\n", "line 2"},
        {"short.pts", "3\n1 2 3\n4 5 6\n", "line 4"},
        {"word.pts", "2\n1 2 3\n4 five 6\n", "line 3"},
        {"columns.pts", "2\n1 2 3\n4 5 6 7 8\n", "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(at(c.file), c.content);
        ToolRun run = convert("", c.file, "out.bin");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        // The message must name the input as well as the place, since a conversion can have
        // several inputs.
        EXPECT_NE(run.output.find(std::string(c.file) + ": "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.place), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists(at("out.bin")));
        // info has to reject the same files, so it cannot describe a scan that would fail to
        // convert.
        EXPECT_EQ(info(c.file).exit_code, 1);
    }
    // A file with nothing but withheld points reads well, but gives nothing to convert.
    write_bytes(at("withheld.las"), make_las(layout, hidden));
    // The tool has to say why nothing came out, because the file itself is well formed and no
    // place in it is at fault.
    ToolRun withheld = convert("", "withheld.las", "out.bin");
    EXPECT_EQ(withheld.exit_code, 1);
    EXPECT_NE(withheld.output.find("flags all its points as withheld"), std::string::npos)
        << withheld.output;
    EXPECT_FALSE(file_exists(at("out.bin")));
}

TEST_F(CloudTool, InfoDescribesAScanWithoutConvertingIt)
{
    LasLayout layout;
    layout.minor = 4;
    layout.format = 7;
    layout.scale[0] = layout.scale[1] = layout.scale[2] = 0.001;
    // The smallest x is -5 x 0.001 + 6000000 = 5999999.995 and the largest 2147483647 x 0.001 +
    // 6000000 = 8147483.647. Coordinates that large are also why the description must mention
    // --centre.
    layout.offset[0] = 6000000;
    write_bytes(at("city.las"), make_las(layout, las_points(true)));
    write_bytes(at("scan.pcd"), make_pcd(PcdData::compressed, PcdColour::packed_float,
                                         {{1, 2, 3, 4, 5, 6}, {-1, 0.5f, 9, 0, 0, 0}}));
    write_bytes(at("scan.pts"), "2\n1 2 3\n-4 5.25 6\n");
    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    // The three points of city.las are the kept ones, with the withheld one reported apart. The
    // value range spans all channels together: in scan.pcd the colours (4, 5, 6) and (0, 0, 0)
    // give 0 to 6.
    const Case cases[] = {
        {"city.las",
         {"format:  LAS 1.4, point format 7", "points:  3", "1 flagged as withheld",
          "x 5999999.995 to 8147483.647", "red, green and blue (16 bits each), values 0 to 65535",
          "--centre"}},
        {"scan.pcd",
         {"format:  PCD 0.7, DATA binary_compressed", "points:  2", "x -1 to 1, y 0.5 to 2, z 3 to 9",
          "rgb (packed), values 0 to 6"}},
        {"scan.pts", {"format:  PTS", "points:  2", "x -4 to 1, y 2 to 5.25", "colours: none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ToolRun run = info(c.file);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
    // The folder still holds just the three inputs, so info has written no file of its own.
    EXPECT_EQ(folder_entries(dir).size(), 3u);
}
