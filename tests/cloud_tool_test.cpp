// tests/cloud_tool_test.cpp: korvan-cloud and korvan-assets as a user runs them: round trips
// from PLY and text, the conversion options, clear errors with no output left behind, and info.
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "cloud_tool_fixture.h"

// Runs the tools as separate processes and judges them by exit code, output text and the files
// they leave. Inputs are PLY files generated from one table of points or short literal texts; they
// are converted in the scratch folder, and the cloud is read back and compared with its source.
// Bad inputs must fail with a message that names the file and the place, and must not touch the
// output. The last test compares the option names in --help with those in the manual page, so an
// option added to one has to be added to the other.
static const std::string assets_tool = KORVAN_ASSETS_TOOL;

// The coordinates are doubles so that a PLY of doubles can carry more digits than a float. The
// cloud holds floats, so the tests compare with the value cast to float.
struct SourcePoint {
    double x, y, z;
    unsigned char red, green, blue;
};

// -0.1 and 1e-3 have no exact binary form, which makes a difference in rounding visible. The info
// test relies on the z range of -9 to 12345.5, on colours that reach 0 and 255, and on there being
// five points.
static const SourcePoint sample_points[] = {
    {0.0, 0.0, 0.0, 255, 0, 0},
    {1.5, -2.25, 3.125, 0, 255, 0},
    {-0.1, 1e-3, 12345.5, 0, 0, 255},
    {7.0, 8.0, -9.0, 12, 34, 56},
    {0.333251953125, -1.0, 2.0, 200, 100, 50},
};

enum class Encoding { ascii, little, big };

// Appends the value's bytes as they lie in memory, or reversed when big is set. This expects a
// little-endian machine, where bytes[0] is the lowest byte.
static void put_value(std::string& out, double value, bool as_double, bool big)
{
    unsigned char bytes[8];
    size_t n = as_double ? 8 : 4;
    if (as_double)
        std::memcpy(bytes, &value, 8);
    else {
        float f = float(value);
        std::memcpy(bytes, &f, 4);
    }
    for (size_t i = 0; i < n; ++i)
        out += char(bytes[big ? n - 1 - i : i]);
}

// A small PLY of the sample points, with a face element after the vertices to read past.
static std::string make_ply(Encoding encoding, bool as_double, bool coloured)
{
    const char* format = encoding == Encoding::ascii    ? "ascii"
                         : encoding == Encoding::little ? "binary_little_endian"
                                                        : "binary_big_endian";
    const char* type = as_double ? "double" : "float";
    std::string ply = std::string("ply\nformat ") + format + " 1.0\ncomment made by a test\n";
    ply += "element vertex " + std::to_string(std::size(sample_points)) + "\n";
    for (const char* axis : {"x", "y", "z"})
        ply += std::string("property ") + type + " " + axis + "\n";
    if (coloured)
        ply += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    ply += "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (const SourcePoint& p : sample_points) {
        if (encoding == Encoding::ascii) {
            char line[200];
            // 17 significant digits are enough to read back the same double, so the text form
            // loses nothing.
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g", p.x, p.y, p.z);
            ply += line;
            if (coloured)
                ply += " " + std::to_string(p.red) + " " + std::to_string(p.green) + " " +
                       std::to_string(p.blue);
            ply += "\n";
        } else {
            bool big = encoding == Encoding::big;
            put_value(ply, p.x, as_double, big);
            put_value(ply, p.y, as_double, big);
            put_value(ply, p.z, as_double, big);
            // Single bytes have no byte order, so both binary forms share this line.
            if (coloured)
                ply += std::string{char(p.red), char(p.green), char(p.blue)};
        }
    }
    if (encoding == Encoding::ascii)
        ply += "3 0 1 2\n";
    else {
        // The list as the header declares it: one uchar with the length, then three 4-byte ints.
        ply += char(3);
        for (int index : {0, 1, 2}) {
            std::string bytes(4, '\0');
            // Shifting takes the bytes from the lowest up on any machine, and big-endian output
            // puts byte k at 3 - k. Index 2 becomes 00 00 00 02 there and 02 00 00 00 in
            // little-endian.
            for (int k = 0; k < 4; ++k)
                bytes[encoding == Encoding::big ? size_t(3 - k) : size_t(k)] = char(index >> (8 * k));
            ply += bytes;
        }
    }
    return ply;
}

TEST_F(CloudTool, PlyInEachEncodingRoundTripsToExactlyItsPoints)
{
    struct Case {
        Encoding encoding;
        bool as_double, coloured;
    };
    // Six of the twelve combinations, in which each encoding comes once with floats and once with
    // doubles.
    const Case cases[] = {
        {Encoding::ascii, false, true},  {Encoding::ascii, true, false},
        {Encoding::little, false, true}, {Encoding::little, true, true},
        {Encoding::big, false, false},   {Encoding::big, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << int(c.encoding) << " double "
                                        << c.as_double << " coloured " << c.coloured);
        write_bytes(at("in.ply"), make_ply(c.encoding, c.as_double, c.coloured));
        ToolRun run = convert("", "in.ply", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<CloudPoint> points = read_cloud(at("out.bin"));
        ASSERT_EQ(points.size(), std::size(sample_points));
        // For a file without colour the expected colours come from an explicit --colour height,
        // which pins the default without repeating the ramp's formula here. For a coloured file
        // this is just a copy that satisfies the size check; its colours are not used.
        const std::vector<CloudPoint> ramp = c.coloured ? points : height_ramp("in.ply");
        ASSERT_EQ(ramp.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const SourcePoint& s = sample_points[i];
            // The cast does the rounding that the tool must do for a file of doubles: -0.1 has to
            // arrive as the nearest float.
            EXPECT_EQ(points[i].x, float(s.x));
            EXPECT_EQ(points[i].y, float(s.y));
            EXPECT_EQ(points[i].z, float(s.z));
            EXPECT_EQ(points[i].red, c.coloured ? s.red : ramp[i].red);
            EXPECT_EQ(points[i].green, c.coloured ? s.green : ramp[i].green);
            EXPECT_EQ(points[i].blue, c.coloured ? s.blue : ramp[i].blue);
        }
    }
}

TEST_F(CloudTool, TextRoundTripsWithByteColoursUnitColoursOrNone)
{
    // One file mixes a comment, a line of column names, commas, semicolons, tabs, a blank line and
    // a carriage return before the line end. Exactly three points must come out.
    write_bytes(at("bytes.xyz"), "# a scan\nx,y,z,r,g,b\n1.5,-2.25,3,255,0,12\n4;5;6;0;128;255\n"
                                 "\n7\t8\t9\t1\t2\t3\r\n");
    ToolRun run = convert("", "bytes.xyz", "bytes.bin");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::vector<CloudPoint> p = read_cloud(at("bytes.bin"));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].x, 1.5f);
    EXPECT_EQ(p[0].y, -2.25f);
    EXPECT_EQ(p[0].z, 3.0f);
    EXPECT_EQ(p[0].blue, 12);
    EXPECT_EQ(p[1].green, 128);
    EXPECT_EQ(p[2].z, 9.0f);
    EXPECT_EQ(p[2].blue, 3);

    write_bytes(at("unit.xyz"), "0 0 0 1 0.5 0\n1 1 1 0 0 1\n");
    ASSERT_EQ(convert("", "unit.xyz", "unit.bin").exit_code, 0);
    p = read_cloud(at("unit.bin"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].red, 255);
    // Colours from 0 to 1 are scaled to bytes: 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(p[0].green, 128);
    EXPECT_EQ(p[1].blue, 255);

    write_bytes(at("plain.xyz"), "0.25 0.5 0.75\n-1 -2 -3 // the last one\n");
    ASSERT_EQ(convert("", "plain.xyz", "plain.bin").exit_code, 0);
    p = read_cloud(at("plain.bin"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 0.25f);
    EXPECT_EQ(p[1].z, -3.0f);
    // Without colour: the height ramp, whose two ends differ.
    const std::vector<CloudPoint> ramp = height_ramp("plain.xyz");
    ASSERT_EQ(ramp.size(), 2u);
    // Comparing three bytes from red on covers the whole colour, given that red, green and blue
    // lie side by side in CloudPoint.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(&p[i].red, &ramp[i].red, 3), 0) << i;
    EXPECT_NE(std::memcmp(&p[0].red, &p[1].red, 3), 0);
}

TEST_F(CloudTool, OptionsCentreFitTurnZUpAndThinEvenly)
{
    std::string text;
    // Point i is (i, 10 + 2i, 100 + i). The extents are 9, 18 and 9, and a result can be traced
    // back to its input point by its x.
    for (int i = 0; i < 10; ++i)
        text += std::to_string(i) + " " + std::to_string(10 + i * 2) + " " +
                std::to_string(100 + i) + "\n";
    write_bytes(at("line.xyz"), text);

    ASSERT_EQ(convert("--centre --fit 2", "line.xyz", "fit.bin").exit_code, 0);
    std::vector<CloudPoint> p = read_cloud(at("fit.bin"));
    ASSERT_EQ(p.size(), 10u);
    // The y extent (18) is the largest: it becomes 2, and the middle goes to the origin.
    EXPECT_FLOAT_EQ(p[0].y, -1.0f);
    // One scale, 2 / 18, serves the three axes, so the shape is kept. The middle is (4.5, 19,
    // 104.5): y 28 gives 9 / 9 = 1, x 0 gives -4.5 / 9 = -0.5, and z 109 gives 4.5 / 9 = 0.5.
    EXPECT_FLOAT_EQ(p[9].y, 1.0f);
    EXPECT_FLOAT_EQ(p[0].x, -0.5f);
    EXPECT_FLOAT_EQ(p[9].z, 0.5f);

    ASSERT_EQ(convert("--z-up", "line.xyz", "turned.bin").exit_code, 0);
    p = read_cloud(at("turned.bin"));
    ASSERT_EQ(p.size(), 10u);
    // Point 3 is (3, 16, 103) and becomes (3, -103, 16). Swapping two axes and negating one of
    // them is a rotation, so the cloud is turned and not mirrored.
    EXPECT_EQ(p[3].x, 3.0f);     // x stays
    EXPECT_EQ(p[3].y, -103.0f);  // up (+Z) becomes -Y
    EXPECT_EQ(p[3].z, 16.0f);    // Y becomes Z

    ASSERT_EQ(convert("--max-points 3", "line.xyz", "few.bin").exit_code, 0);
    p = read_cloud(at("few.bin"));
    ASSERT_EQ(p.size(), 3u);
    // Ten points cut to three leave points 3, 6 and 9: spread over the whole file, in their old
    // order and with their own coordinates, not the first three and not averages.
    EXPECT_EQ(p[0].x, 3.0f);
    EXPECT_EQ(p[1].x, 6.0f);
    EXPECT_EQ(p[2].x, 9.0f);
    // The comma runs a second conversion, drops its result and then reads the new file. Both runs
    // must give the same bytes, so the choice of points may not depend on chance. few.bin is
    // complete by now, so it does not matter which side of the comparison is evaluated first.
    EXPECT_TRUE(file_bytes(at("few.bin")) ==
                (convert("--max-points 3", "line.xyz", "again.bin"), file_bytes(at("again.bin"))));

    ToolRun bar = convert("--progress", "line.xyz", "bar.bin");
    // Even an input of ten points has to bring the progress display to its end.
    EXPECT_EQ(bar.exit_code, 0);
    EXPECT_NE(bar.output.find("100%"), std::string::npos) << bar.output;
}

TEST_F(CloudTool, BadInputGivesAClearErrorAndLeavesNoOutput)
{
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 4\n"
                               "property float x\nproperty float y\nproperty float z\nend_header\n";
    struct Case {
        const char* file;
        std::string content;
        const char* place;  // where the message must point
    };
    const Case cases[] = {
        {"truncated.ply", header + std::string(20, '\0'), "byte offset 135"},
        {"bad-format.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n", "line 2"},
        {"no-end.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", "line 5"},
        {"no-z.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                     "property float y\nend_header\n1 2\n", "x, y and z"},
        {"word.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                     "property float y\nproperty float z\nend_header\n1 2 3\n1 two 3\n", "line 9"},
        {"short.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                      "property float y\nproperty float z\nend_header\n1 2 3\n", "line 9"},
        {"letters.xyz", "1 2 3\n4 5 6\n7 8 nine\n", "line 3"},
        {"columns.xyz", "1 2 3\n4 5 6 7\n", "line 2"},
        {"mixed.xyz", "1 2 3 4 5 6\n1 2 3\n", "line 2"},
        {"colour.xyz", "1 2 3 4 5 6\n1 2 3 300 0 0\n", "line 2"},
        {"empty.xyz", "# nothing here\n", "no points"},
    };
    // An output that exists before the failed conversions, which must neither replace nor empty
    // it.
    write_bytes(at("kept.bin"), "the old content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(at(c.file), c.content);
        ToolRun run = convert("", c.file, "out.bin");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(c.file), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.place), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists(at("out.bin")));
        ToolRun over = convert("", c.file, "kept.bin");
        EXPECT_EQ(over.exit_code, 1);
        EXPECT_EQ(file_bytes(at("kept.bin")).size(), std::string("the old content").size());
    }
    // No temporary file is left behind either.
    for (const std::string& name : folder_entries(dir))
        EXPECT_EQ(name.find("partial"), std::string::npos) << name;

    // Built by hand because convert would put the scratch folder in front of /dev/null.
    ToolRun device = run_tool(cloud_tool + " convert /dev/null '" + at("out.bin") + "'");
    EXPECT_EQ(device.exit_code, 1);
    EXPECT_NE(device.output.find("not a regular file"), std::string::npos) << device.output;
    EXPECT_FALSE(file_exists(at("out.bin")));

    ToolRun missing = convert("", "nowhere.ply", "out.bin");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
}

TEST_F(CloudTool, InfoTellsValidInvalidAndUnreadableApart)
{
    write_bytes(at("in.ply"), make_ply(Encoding::little, false, true));
    ASSERT_EQ(convert("", "in.ply", "good.bin").exit_code, 0);
    ToolRun good = run_tool(cloud_tool + " info '" + at("good.bin") + "'");
    EXPECT_EQ(good.exit_code, 0) << good.output;
    // The spaces after the label are part of the match, so a change to the layout of info fails
    // here.
    EXPECT_NE(good.output.find("points:  5"), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("offset:  16"), std::string::npos);
    EXPECT_NE(good.output.find("z -9 to 12345.5"), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("red 0 to 255"), std::string::npos);
    EXPECT_NE(good.output.find("valid:   yes"), std::string::npos);

    std::vector<unsigned char> bytes = file_bytes(at("good.bin"));
    // Five points make 16 + 5 * 16 = 96 bytes, and cutting 20 leaves 76. (76 - 16) / 16 is 3.75,
    // so there is room for three whole records while the header still says five.
    write_bytes(at("cut.bin"), std::string(bytes.begin(), bytes.end() - 20));
    ToolRun cut = run_tool(cloud_tool + " info '" + at("cut.bin") + "'");
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_NE(cut.output.find("room for only 3"), std::string::npos) << cut.output;
    write_bytes(at("tiny.bin"), "abc");
    EXPECT_EQ(run_tool(cloud_tool + " info '" + at("tiny.bin") + "'").exit_code, 1);

    // Here info answers 2 and not 1: nothing could be read, so nothing can be said about the
    // cloud. convert differs and answers 1 for a missing input.
    EXPECT_EQ(run_tool(cloud_tool + " info '" + at("none.bin") + "'").exit_code, 2);
    EXPECT_EQ(run_tool(cloud_tool + " info '" + dir + "'").exit_code, 2);
}

TEST(ToolHelp, EveryToolAnswersHelpAndRejectsNonsense)
{
    for (const std::string& tool : {cloud_tool, assets_tool}) {
        SCOPED_TRACE(tool);
        ToolRun help = run_tool(tool + " --help");
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_NE(help.output.find("usage:"), std::string::npos);
        ToolRun wrong = run_tool(tool + " --no-such-option");
        // A wrong command line has a code of its own, apart from the 1 that convert gives for bad
        // input.
        EXPECT_EQ(wrong.exit_code, 2);
        EXPECT_FALSE(wrong.output.empty());
    }
}

// The long options (--word or --word-word) a line names, in order.
static std::vector<std::string> long_options_in(const std::string& line)
{
    std::vector<std::string> found;
    // The search goes on just after this pair of hyphens. A single hyphen inside a name, as in
    // --max-points, does not start another one.
    for (size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
        size_t end = at + 2;
        // A lone -- or a row of hyphens drawn as a line names no option; a small letter has to
        // follow.
        if (end >= line.size() || line[end] < 'a' || line[end] > 'z')
            continue;
        // Anything but a small letter or a hyphen ends the name, so --fit=2 gives --fit.
        while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-'))
            ++end;
        found.push_back(line.substr(at, end - at));
    }
    return found;
}

// The long options a text names: in --help, the first word of each line that starts with one;
// in the manual page, the words of each option's heading (the line after .TP).
static std::set<std::string> help_options(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t");
        // Option lines in the help are indented, so a line that starts in the first column is
        // passed over, and so is a blank one, for which first is npos.
        if (first == 0 || first == std::string::npos || line.compare(first, 2, "--") != 0)
            continue;
        const std::vector<std::string> named = long_options_in(line.substr(first));
        // Taking one name keeps out options that are mentioned in a description. The comparison
        // makes sure that the name is the line's first word: "-- see --fit" starts with hyphens,
        // but its first name comes later.
        if (!named.empty() && line.compare(first, named[0].size(), named[0]) == 0)
            options.insert(named[0]);
    }
    return options;
}

static std::set<std::string> manual_options(const std::string& page)
{
    std::set<std::string> options;
    std::istringstream lines(page);
    // True while the line being read follows a .TP line. It is set at the end of the loop body and
    // so acts on the next line.
    bool heading = false;
    for (std::string line; std::getline(lines, line);) {
        if (heading) {
            // The manual's source writes a hyphen as a backslash and a hyphen. Once the backslash
            // is erased, a plain hyphen stands at the same position and no longer matches, so the
            // search can go on from there without looping forever.
            for (size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
                line.erase(at, 1);
            // A heading may name several options, so they are all taken, unlike in the help text.
            for (const std::string& o : long_options_in(line))
                options.insert(o);
        }
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test for a prefix.
        heading = line.rfind(".TP", 0) == 0;
    }
    return options;
}

TEST_F(CloudTool, ManualPageNamesEveryOptionOfHelpAndNoOther)
{
    ToolRun help = run_tool(cloud_tool + " --help");
    ASSERT_EQ(help.exit_code, 0) << help.output;
    // KORVAN_MANUAL_PAGES is a string literal, joined to the file name by the compiler.
    std::ifstream file(KORVAN_MANUAL_PAGES "/korvan-cloud.1");
    ASSERT_TRUE(file) << "no manual page";
    std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::set<std::string> in_help = help_options(help.output);
    const std::set<std::string> in_page = manual_options(page);
    // Two empty sets would pass both loops below, so a parser that finds nothing has to fail here.
    EXPECT_GE(in_help.size(), 15u);   // the parsing found the options at all
    // The sets are walked in both directions so that a failure names the option and the side that
    // lacks it.
    for (const std::string& o : in_help)
        EXPECT_TRUE(in_page.count(o)) << o << " is in --help but not in the manual page";
    for (const std::string& o : in_page)
        EXPECT_TRUE(in_help.count(o)) << o << " is in the manual page but not in --help";
}
