// tests/place_tool_test.cpp: korvan-cloud convert --place and --drop-outliers, and plan, run as
// programs: bad values, the default content, and the real tiles of the shared scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "assets/cloud_file.h"
#include "cloudio/cloud_import.h"
#include "tests/tool_runner.h"

// Runs the command-line tools as separate programs and judges them by exit code, printed text and
// the files they leave. Tests share no state: the fixture gives each one its own scratch folder,
// where scans are written, converted and read back. The plan tests that expect success need an
// order: the assets tool fills the folder first, convert may then replace tokyo.bin, and plan
// reads the result.
static const std::string cloud_tool = KORVAN_CLOUD_TOOL;
static const std::string assets_tool = KORVAN_ASSETS_TOOL;
static const std::string shared_scans = KORVAN_SHARED_SCANS;

struct PlaceToolTest : ::testing::Test {
    std::string dir = make_scratch_folder();
    // Runs after a failed ASSERT too, so a test that stops early still removes its folder.
    void TearDown() override { remove_folder(dir); }

    // An XYZ text scan (z up): a ground of n x n points `step` apart at z = 0, and extra lines.
    std::string ground_scan(int n, double step, const std::string& extra = "")
    {
        std::ostringstream text;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                text << i * step << " " << j * step << " 0\n";
        // The extra lines must bring their own newlines. A second call in the same test overwrites
        // the first scan.
        text << extra;
        write_bytes(dir + "/scan.xyz", text.str());
        return dir + "/scan.xyz";
    }
    ToolRun cloud(const std::string& args) { return run_tool(cloud_tool + " " + args); }
};

TEST_F(PlaceToolTest, BadValuesSayWhatIsWrongAndWriteNothing)
{
    std::string scan = ground_scan(20, 1);
    // Five points in one upright column: readable input, but with no spread in x or y to take for
    // a ground.
    write_bytes(dir + "/line.xyz", "0 0 0\n0 0 1\n0 0 2\n0 0 3\n0 0 4\n");
    // Exit code 2 stands for a bad command line, 1 for input that was accepted but could not be
    // used. The output path is appended to args, so in the row ending in --place that path becomes
    // the option's value.
    struct Case {
        std::string args;
        int exit_code;
        const char* says;
    } cases[] = {
        {"--place nowhere " + scan, 2, "--place needs city or tower, not \"nowhere\""},
        {scan + " --place", 2, "--place needs city or tower"},
        {"--place city --centre " + scan, 2, "cannot be given with --centre"},
        {"--place tower --offset 0,1,0 " + scan, 2, "cannot be given with --offset"},
        {"--place city --offset 0,0,0 " + scan, 2, "cannot be given with --offset"},
        {"--z-up --place city " + dir + "/line.xyz", 1, "there is no ground to find"},
        {"--z-up --place tower " + dir + "/line.xyz", 1, "there is no ground to find"},
    };
    for (const Case& c : cases) {
        ToolRun run = cloud("convert " + c.args + " " + dir + "/out.bin");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
        // All rows share one output path, so a file left by an early row also fails the rows after
        // it.
        EXPECT_FALSE(file_exists(dir + "/out.bin")) << c.args;
    }
    // One argument too many: plan takes a folder and one picture.
    ToolRun extra = cloud("plan " + dir + " a.png b.png");
    EXPECT_EQ(extra.exit_code, 2) << extra.output;
    ToolRun missing = cloud("plan " + dir + "/none " + dir + "/plan.png");
    EXPECT_EQ(missing.exit_code, 1) << missing.output;
    EXPECT_NE(missing.output.find("tower.bin: cannot be read"), std::string::npos)
        << missing.output;
    EXPECT_FALSE(file_exists(dir + "/plan.png"));
}

TEST_F(PlaceToolTest, DropOutliersCountsTheStrayPoints)
{
    // The grid gives 50 x 50 = 2500 points, the extra lines two more. One stray lies 60 below the
    // ground, the other over 200 from the nearest corner (49, 49), so neither has a neighbour
    // within 6, while every grid point has several.
    std::string scan = ground_scan(50, 1, "10 10 -60\n200 200 0\n");
    ToolRun run = cloud("convert --z-up --drop-outliers " + scan + " " + dir + "/out.bin");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("wrote " + dir + "/out.bin: 2500 points of the 2502 read"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left out 2 points with fewer than 2 others within 6"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("read the inputs 2 times"), std::string::npos) << run.output;
}

// Splits the tool's output into lines.
static std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

static int count_starting(const std::string& text, const std::string& start)
{
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so the same words further
    // along don't count.
    for (const std::string& line : lines_of(text))
        n += line.rfind(start, 0) == 0;
    return n;
}

TEST_F(PlaceToolTest, PlanOfTheDefaultContentHasNoWarning)
{
    ASSERT_EQ(run_tool(assets_tool + " " + dir).exit_code, 0);
    ToolRun run = cloud("plan " + dir + " " + dir + "/plan.png");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(count_starting(run.output, "scene "), 3) << run.output;
    EXPECT_EQ(count_starting(run.output, "warning:"), 0) << run.output;
    // Bytes 1 to 3 of the 8-byte PNG signature spell the name; the size check keeps the iterators
    // in range.
    std::vector<unsigned char> png = file_bytes(dir + "/plan.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST_F(PlaceToolTest, PlanWarnsOfACameraInsideTheCloud)
{
    // Must come before the convert below, which replaces only tokyo.bin; plan needs tower.bin as
    // well.
    ASSERT_EQ(run_tool(assets_tool + " " + dir).exit_code, 0);
    // A wall across the flight's way at z = 2 from x = -9 to 0, standing on the ground at 1.8.
    std::ostringstream text;
    for (double z = -10; z <= 10; z += 0.05)
        for (double x = -10; x <= 10; x += 0.05)
            text << x << " " << 1.8 << " " << z << "\n";
    // Y grows downwards, so the wall rises from the ground at 1.8 up to y = 0. Its points are 0.02
    // apart against 0.05 on the ground.
    for (double x = -9; x <= 0; x += 0.02)
        for (double y = 0; y <= 1.8; y += 0.02)
            text << x << " " << y << " " << 2 << "\n";
    write_bytes(dir + "/wall.xyz", text.str());
    ASSERT_EQ(cloud("convert --quiet " + dir + "/wall.xyz " + dir + "/tokyo.bin").exit_code, 0);
    ToolRun run = cloud("plan " + dir + " " + dir + "/plan.png");
    // A warning does not make plan fail: the exit code stays 0 and only the text tells.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("warning: scene 1 (the flight over the city, 18-38 s): the camera "
                              "is inside the cloud"), std::string::npos) << run.output;
}

// The real tiles: one convert line, then plan, with no warning from either.
struct RealTile {
    const char* file;
    bool classified;
};

// Keeps only x, y and z, to three decimals, so class and intensity are lost and convert has to
// find the ground by shape.
static bool write_unclassified(const std::string& laz, const std::string& xyz)
{
    std::FILE* out = std::fopen(xyz.c_str(), "w");
    if (!out)
        return false;
    ImportCallbacks callbacks;
    callbacks.context = out;
    // The callback captures nothing, so the open file reaches it through context.
    callbacks.point = [](const ImportedPoint& p, void* context) {
        std::fprintf(static_cast<std::FILE*>(context), "%.3f %.3f %.3f\n", p.x, p.y, p.z);
    };
    ImportSummary summary;
    std::string error;
    bool ok = import_file(laz, callbacks, summary, error);
    // fclose comes first so that the file is closed even when the import failed; a failed final
    // flush also gives false.
    return std::fclose(out) == 0 && ok;
}

// These tiles have intensity and no colour: in the default colours nearly every point must
// read on the black scenes, and the greys must spread wide enough to show the city's shapes.
static void expect_lit_greys(const std::string& path)
{
    ByteBuffer bytes = file_bytes(path);
    PointCloud cloud = bind_cloud(bytes);
    // Guards the percentile indexing below against an empty cloud. It leaves this helper only; the
    // calling test goes on.
    ASSERT_GT(cloud.count, 0u);
    std::vector<int> greys;
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint p = cloud_point(cloud, i);
        greys.push_back(std::max({p.red, p.green, p.blue}));
    }
    std::sort(greys.begin(), greys.end());
    // In sorted order, the index of the first value of 40 or more is the number of darker ones. Of
    // 1000 points at most 199 may be that dark.
    size_t dark = size_t(std::lower_bound(greys.begin(), greys.end(), 40) - greys.begin());
    EXPECT_LT(double(dark), 0.2 * double(greys.size()));
    // The 5th and 95th percentiles, so a few extreme points can't fake a wide spread: with 1000
    // points, entries 950 and 50 must differ by 80 or more.
    EXPECT_GE(greys[greys.size() * 95 / 100] - greys[greys.size() * 5 / 100], 80);
}

TEST_F(PlaceToolTest, RealTilesFlyClearAfterOneConvertLine)
{
    const char* tiles[] = {"test_semis_2023_0292_6833_LA93_IGN69.laz",
                           "St_Barth_RGAF09_UTM20N_IGN_1988_SB_subset_100m.laz",
                           "ahn3_cropped_1.laz"};
    ASSERT_EQ(run_tool(assets_tool + " " + dir).exit_code, 0);
    int tried = 0;
    for (const char* tile : tiles) {
        std::string path = shared_scans + "/" + tile;
        if (!file_exists(path))
            continue;   // the shared scans are not beside this checkout
        ++tried;
        std::string unclassified = dir + "/unclassified.xyz";
        ASSERT_TRUE(write_unclassified(path, unclassified)) << tile;
        // Each tile runs twice, as delivered and stripped to bare coordinates, to take both ways
        // of finding the ground.
        for (const std::string& input : {path, unclassified}) {
            SCOPED_TRACE(input);
            bool classes = input == path;
            ToolRun run = cloud("convert --quiet --z-up --place city " + input + " " + dir +
                                "/tokyo.bin");
            ASSERT_EQ(run.exit_code, 0) << run.output;
            // Class 2 is ground in the LAS standard. Checking the wording proves which way was
            // taken, not just that convert succeeded.
            EXPECT_NE(run.output.find(classes ? "from the points of LAS class 2"
                                              : "from the lowest dense layer"),
                      std::string::npos) << run.output;
            EXPECT_EQ(count_starting(run.output, "scene "), 2) << run.output;
            EXPECT_EQ(count_starting(run.output, "warning:"), 0) << run.output;
            // The stripped text has no intensity to turn into greys.
            if (classes)
                expect_lit_greys(dir + "/tokyo.bin");
            ToolRun plan = cloud("plan " + dir + " " + dir + "/plan.png");
            ASSERT_EQ(plan.exit_code, 0) << plan.output;
            EXPECT_EQ(count_starting(plan.output, "warning:"), 0) << plan.output;
        }
    }
    // Skips only when no tile was found; a single one is enough for the test to count.
    if (tried == 0)
        GTEST_SKIP() << "no shared scans in " << shared_scans;
}
