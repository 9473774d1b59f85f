// tests/convert_options_test.cpp: korvan-cloud convert's options for cities: several tiles as
// one, crop, noise and classes, spacing and even density, colour modes, turn and offset, and
// the option values it refuses before reading anything.
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "cloud_tool_fixture.h"
#include "scan_fixtures.h"

namespace {

struct CityPoint {
    double x, y, z;          // multiples of a quarter, so that every step is exact
    uint8_t cls = 2;
    uint16_t intensity = 100;
    uint16_t red = 0, green = 0, blue = 0;
};

std::string las_of(const std::vector<CityPoint>& points)
{
    LasLayout layout;
    layout.format = 3;
    for (double& s : layout.scale)
        s = 0.25;
    std::vector<LasPoint> stored;
    std::vector<uint8_t> classes;
    for (const CityPoint& p : points) {
        stored.push_back(LasPoint{int32_t(std::lround(p.x * 4)), int32_t(std::lround(p.y * 4)),
                                  int32_t(std::lround(p.z * 4)), p.intensity, p.red, p.green,
                                  p.blue, false});
        classes.push_back(p.cls);
    }
    return make_las(layout, stored, classes);
}

// A small city: a deterministic scatter over 40 x 40 with heights and classes.
std::vector<CityPoint> scatter(size_t count, double width, uint32_t seed)
{
    std::vector<CityPoint> points;
    uint32_t s = seed;
    auto next = [&s](uint32_t range) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % range;
    };
    const uint8_t classes[] = {2, 2, 2, 5, 6, 6, 9, 1};
    for (size_t i = 0; i < count; ++i) {
        CityPoint p{double(next(uint32_t(width * 4))) / 4, double(next(160)) / 4,
                    double(next(80)) / 4};
        p.cls = classes[next(8)];
        p.intensity = uint16_t(next(4000));
        p.red = uint16_t(next(65536));
        points.push_back(p);
    }
    return points;
}

class ConvertOptionsTest : public CloudTool {
protected:
    ToolRun convert_all(const std::string& options, const std::vector<std::string>& inputs,
                        const std::string& out)
    {
        std::string command = cloud_tool + " convert " + options;
        for (const std::string& in : inputs)
            command += " '" + at(in) + "'";
        return run_tool(command + " '" + at(out) + "'");
    }
    std::vector<CloudPoint> converted(const std::string& options, const std::string& in)
    {
        ToolRun run = convert(options, in, "out.bin");
        EXPECT_EQ(run.exit_code, 0) << options << "\n" << run.output;
        return run.exit_code == 0 ? read_cloud(at("out.bin")) : std::vector<CloudPoint>{};
    }
};

// The number after `label` in the tool's output.
double figure_after(const std::string& output, const std::string& label)
{
    size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + label.size());
}

}  // namespace

TEST_F(ConvertOptionsTest, TwoTilesMeetingAtAnEdgeConvertLikeTheMergedTile)
{
    std::vector<CityPoint> west = scatter(600, 20, 1), east = scatter(500, 20, 2);
    for (CityPoint& p : east)
        p.x += 20;  // x = 20 lies in both tiles' range; its points are in the east tile
    std::vector<CityPoint> merged = west;
    merged.insert(merged.end(), east.begin(), east.end());
    write_bytes(at("west.las"), las_of(west));
    write_bytes(at("east.las"), las_of(east));
    write_bytes(at("merged.las"), las_of(merged));
    const char* cases[] = {
        "",
        "--z-up --centre --fit 10",
        "--spacing 3 --colour height --z-up",
        "--even --max-points 150 --centre",
        "--crop 15,5,25,30 --colour class",
        "--max-points 77 --keep-noise --colour intensity",
        "--classes 2,6 --turn 30 --offset 1,2,3 --centre --fit 4",
    };
    for (const char* options : cases) {
        SCOPED_TRACE(options);
        ToolRun tiles = convert_all(options, {"west.las", "east.las"}, "tiles.bin");
        ASSERT_EQ(tiles.exit_code, 0) << tiles.output;
        ToolRun one = convert_all(options, {"merged.las"}, "merged.bin");
        ASSERT_EQ(one.exit_code, 0) << one.output;
        EXPECT_FALSE(read_cloud(at("tiles.bin")).empty());
        EXPECT_TRUE(file_bytes(at("tiles.bin")) == file_bytes(at("merged.bin")));
    }
    ToolRun info = run_tool(cloud_tool + " info '" + at("west.las") + "' '" + at("east.las") + "'");
    EXPECT_EQ(info.exit_code, 0) << info.output;
    EXPECT_NE(info.output.find("all 2 scans together: 1100 points"), std::string::npos)
        << info.output;
    double west_low = 1e9;
    for (const CityPoint& p : west)
        west_low = std::fmin(west_low, p.x);
    double east_high = -1e9;
    for (const CityPoint& p : east)
        east_high = std::fmax(east_high, p.x);
    char bounds[100];
    std::snprintf(bounds, sizeof bounds, "bounds:  x %.15g to %.15g", west_low, east_high);
    EXPECT_NE(info.output.rfind(bounds), std::string::npos) << info.output;
}

TEST_F(ConvertOptionsTest, CropKeepsTheBoxEdgesIncludedBeforeAnyTransform)
{
    // Along the diagonal, and one point off it in each direction.
    std::vector<CityPoint> points;
    for (int i = 0; i <= 8; ++i)
        points.push_back({double(i), double(i), double(i)});
    points.push_back({2, 6, 4});
    write_bytes(at("diagonal.las"), las_of(points));
    struct Case {
        const char* options;
        std::vector<double> kept_x;   // in input order
    };
    const Case cases[] = {
        {"--crop 2,2,5,5", {2, 3, 4, 5}},
        {"--crop 2,2,5,6", {2, 3, 4, 5, 2}},
        {"--crop 2,2,2,8,8,4", {2, 3, 4, 2}},
        {"--crop 3,3,3,3", {3}},
        {"--crop -10,-10,1.5,0.5", {0}},
        // The box is in the input's coordinates whatever the transforms do afterwards.
        {"--crop 2,2,5,5 --z-up --turn 90", {-2, -3, -4, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<CloudPoint> kept = converted(c.options, "diagonal.las");
        ASSERT_EQ(kept.size(), c.kept_x.size());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].x, float(c.kept_x[i]));
    }
    ToolRun counted = convert("--crop 2,2,5,5", "diagonal.las", "out.bin");
    EXPECT_NE(counted.output.find("left out 6 points outside --crop"), std::string::npos)
        << counted.output;
}

TEST_F(ConvertOptionsTest, NoiseIsLeftOutAndCountedUnlessKeptOrListed)
{
    const uint8_t classes[] = {2, 7, 6, 18, 5, 9, 3, 1, 7};
    std::vector<CityPoint> points;
    for (size_t i = 0; i < std::size(classes); ++i) {
        CityPoint p{double(i), 0, 0};
        p.cls = classes[i];
        points.push_back(p);
    }
    write_bytes(at("classes.las"), las_of(points));
    struct Case {
        const char* options;
        std::vector<int> kept;   // the classes of the points kept, in order
        const char* says;
    };
    const Case cases[] = {
        {"", {2, 6, 5, 9, 3, 1}, "left out 3 points of noise"},
        {"--keep-noise", {2, 7, 6, 18, 5, 9, 3, 1, 7}, ""},
        {"--classes 2,6", {2, 6}, "left out 7 points not in --classes"},
        {"--classes ground,vegetation", {2, 5, 3}, ""},
        {"--classes building,water,1", {6, 9, 1}, ""},
        {"--classes noise", {7, 18, 7}, ""},
        {"--classes 18 --crop 0,-1,4,1", {18}, "left out 4 points outside --crop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ToolRun run = convert(c.options, "classes.las", "out.bin");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        std::vector<CloudPoint> kept = read_cloud(at("out.bin"));
        ASSERT_EQ(kept.size(), c.kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(classes[size_t(kept[i].x)], c.kept[i]) << i;
    }
    ToolRun info = run_tool(cloud_tool + " info '" + at("classes.las") + "'");
    EXPECT_NE(info.output.find("7 low noise 2, 9 water 1, 18 high noise 1"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("leaves out the 3 noise points"), std::string::npos) << info.output;
    // Formats without classes: no point is noise, and a class list keeps none of them.
    write_bytes(at("plain.xyz"), "0 0 0\n1 1 1\n");
    EXPECT_EQ(converted("", "plain.xyz").size(), 2u);
    ToolRun listed = convert("--classes 2", "plain.xyz", "out.bin");
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_NE(listed.output.find("--classes 2 leaves no point"), std::string::npos)
        << listed.output;
}

TEST_F(ConvertOptionsTest, SpacingKeepsTheFirstPointOfEachCubeInInputOrder)
{
    std::vector<CityPoint> points = scatter(3000, 40, 7);
    points.push_back({0.75, 0.5, 0.25});   // the lowest corner lies elsewhere than 0
    for (CityPoint& p : points)
        p.cls = 2;
    write_bytes(at("city.las"), las_of(points));
    double low[3] = {1e9, 1e9, 1e9};
    for (const CityPoint& p : points) {
        low[0] = std::fmin(low[0], p.x);
        low[1] = std::fmin(low[1], p.y);
        low[2] = std::fmin(low[2], p.z);
    }
    for (double side : {0.5, 2.0, 3.75, 25.0}) {
        SCOPED_TRACE(side);
        // Expected: walking the input in order, a point is kept when its cube is new. Points
        // on a cube's face (the coordinates are quarters) belong to the cube above.
        std::set<std::tuple<long, long, long>> taken;
        std::vector<const CityPoint*> expected;
        for (const CityPoint& p : points) {
            auto cube = std::make_tuple(long(std::floor((p.x - low[0]) / side)),
                                        long(std::floor((p.y - low[1]) / side)),
                                        long(std::floor((p.z - low[2]) / side)));
            if (taken.insert(cube).second)
                expected.push_back(&p);
        }
        std::vector<CloudPoint> kept = converted("--spacing " + std::to_string(side), "city.las");
        ASSERT_EQ(kept.size(), expected.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].x, float(expected[i]->x));
            EXPECT_EQ(kept[i].y, float(expected[i]->y));
            EXPECT_EQ(kept[i].z, float(expected[i]->z));
        }
    }
    // With --max-points the spaced points are then spread evenly.
    EXPECT_EQ(converted("--spacing 2 --max-points 100", "city.las").size(), 100u);
}

TEST_F(ConvertOptionsTest, EvenDensityTakesTheDenseStripDownToTheRest)
{
    // 3000 points in a strip a tenth of the ground wide, 1000 over the rest of it.
    std::vector<CityPoint> points = scatter(4000, 40, 11);
    for (size_t i = 0; i < 3000; ++i)
        points[i].x = std::fmod(points[i].x, 4.0);
    for (CityPoint& p : points) {
        p.z = 0;
        p.cls = 2;
    }
    write_bytes(at("strip.las"), las_of(points));
    auto strip_share = [](const std::vector<CloudPoint>& kept) {
        size_t in_strip = 0;
        for (const CloudPoint& p : kept)
            in_strip += p.x < 4.0f;
        return double(in_strip) / double(kept.size());
    };
    EXPECT_GT(strip_share(converted("--max-points 300", "strip.las")), 0.7);

    ToolRun even = convert("--even --max-points 300", "strip.las", "even.bin");
    ASSERT_EQ(even.exit_code, 0) << even.output;
    std::vector<CloudPoint> kept = read_cloud(at("even.bin"));
    EXPECT_LE(kept.size(), 300u);
    EXPECT_GT(kept.size(), 250u);
    EXPECT_LT(strip_share(kept), 0.2);
    // The spacing found is the smallest to 1%: 1% less leaves more than 300.
    double side = figure_after(even.output, "found a spacing of ");
    ASSERT_GT(side, 0) << even.output;
    char finer[64];
    std::snprintf(finer, sizeof finer, "--spacing %.9g", side / 1.01);
    EXPECT_GT(converted(finer, "strip.las").size(), 300u);
    // Enough room already: every point stays.
    EXPECT_EQ(converted("--even --max-points 5000", "strip.las").size(), 4000u);
}

TEST_F(ConvertOptionsTest, ColourModesGreyRampAndPalette)
{
    std::vector<CityPoint> points;
    const uint8_t classes[] = {2, 3, 4, 5, 6, 9, 1, 17};
    for (int i = 0; i < 8; ++i) {
        CityPoint p{double(i), 0, double(i) * 2};
        p.cls = classes[i];
        p.intensity = uint16_t(i * 300);
        p.red = 65535;
        p.green = uint16_t(257 * i);
        points.push_back(p);
    }
    write_bytes(at("lit.las"), las_of(points));

    std::vector<CloudPoint> rgb = converted("", "lit.las");
    ASSERT_EQ(rgb.size(), 8u);
    EXPECT_EQ(rgb[3].red, 255);
    EXPECT_EQ(rgb[3].green, 3);

    std::vector<CloudPoint> grey = converted("--colour intensity", "lit.las");
    ASSERT_EQ(grey.size(), 8u);
    // The stretch over the file's own intensities, from a grey that reads on black to one that
    // reads on white.
    EXPECT_EQ(grey[0].red, 112);
    EXPECT_EQ(grey[7].red, 240);
    for (size_t i = 1; i < grey.size(); ++i) {
        EXPECT_GT(grey[i].red, grey[i - 1].red);
        EXPECT_EQ(grey[i].green, grey[i].red);
    }

    // Height: up is +z here; the ramp's brightness rises with it, and its ends are neither
    // black nor white, so both of the show's backgrounds keep it visible.
    std::vector<CloudPoint> ramp = converted("--colour height --z-up", "lit.las");
    ASSERT_EQ(ramp.size(), 8u);
    auto brightness = [](const CloudPoint& p) {
        return 0.2126 * p.red + 0.7152 * p.green + 0.0722 * p.blue;
    };
    for (size_t i = 1; i < ramp.size(); ++i)
        EXPECT_GT(brightness(ramp[i]), brightness(ramp[i - 1])) << i;
    EXPECT_GT(brightness(ramp.front()), 40);
    EXPECT_LT(brightness(ramp.back()), 215);
    // Without --z-up the show's up is -y: the same cloud lying along z is all one height.
    std::vector<CloudPoint> flat = converted("--colour height", "lit.las");
    ASSERT_EQ(flat.size(), 8u);
    EXPECT_EQ(flat.front().blue, flat.back().blue);

    std::vector<CloudPoint> palette = converted("--colour class", "lit.las");
    ASSERT_EQ(palette.size(), 8u);
    auto colour = [](const CloudPoint& p) { return std::make_tuple(p.red, p.green, p.blue); };
    // Vegetation of all heights one colour; ground, buildings, water and the rest all apart.
    EXPECT_EQ(colour(palette[1]), colour(palette[2]));
    EXPECT_EQ(colour(palette[1]), colour(palette[3]));
    EXPECT_EQ(colour(palette[6]), colour(palette[7]));
    std::set<std::tuple<unsigned char, unsigned char, unsigned char>> apart = {
        colour(palette[0]), colour(palette[1]), colour(palette[4]), colour(palette[5]),
        colour(palette[6])};
    EXPECT_EQ(apart.size(), 5u);
    EXPECT_GT(palette[1].green, palette[1].red);   // vegetation is green
    EXPECT_GT(palette[5].blue, palette[5].red);    // water is blue

    // A format with neither classes nor intensity: the rest's colour, and white.
    write_bytes(at("bare.xyz"), "0 0 0\n1 1 1\n");
    EXPECT_EQ(colour(converted("--colour class", "bare.xyz")[0]), colour(palette[6]));
    EXPECT_EQ(converted("--colour intensity", "bare.xyz")[1].blue, 255);
}

TEST_F(ConvertOptionsTest, TurnAndOffsetComeAfterZUpCentreAndFit)
{
    write_bytes(at("three.xyz"), "1 2 3\n5 2 3\n1 6 11\n");
    struct Case {
        const char* options;
        float expected[3][3];
    };
    const Case cases[] = {
        // A quarter turn takes +X to +Z and +Z to -X, exactly.
        {"--turn 90", {{-3, 2, 1}, {-3, 2, 5}, {-11, 6, 1}}},
        {"--turn -90 --offset 10,0,-1", {{13, 2, -2}, {13, 2, -6}, {21, 6, -2}}},
        {"--turn 450", {{-3, 2, 1}, {-3, 2, 5}, {-11, 6, 1}}},
        {"--offset 0.5,-1,2", {{1.5, 1, 5}, {5.5, 1, 5}, {1.5, 5, 13}}},
        // z-up: (1, 2, 3) becomes (1, -3, 2); centred on (3, -7, 4), halved by the fit (the
        // largest extent, 8, becomes 4), then turned half round and moved.
        {"--z-up --centre --fit 4 --turn 180 --offset 0,1,0",
         {{1, 3, 1}, {-1, 3, 1}, {1, -1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<CloudPoint> p = converted(c.options, "three.xyz");
        ASSERT_EQ(p.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p[size_t(i)].x, c.expected[i][0]) << i;
            EXPECT_EQ(p[size_t(i)].y, c.expected[i][1]) << i;
            EXPECT_EQ(p[size_t(i)].z, c.expected[i][2]) << i;
        }
    }
    // Any angle: +X turns towards +Z.
    std::vector<CloudPoint> p = converted("--turn 30", "three.xyz");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0].x, 1 * std::cos(M_PI / 6) - 3 * std::sin(M_PI / 6), 1e-5);
    EXPECT_NEAR(p[0].z, 1 * std::sin(M_PI / 6) + 3 * std::cos(M_PI / 6), 1e-5);
    EXPECT_EQ(p[0].y, 2.0f);
}

TEST_F(ConvertOptionsTest, BadValuesStopBeforeAnyFileIsRead)
{
    // The input does not exist: reading it would give "cannot open" and exit 1 instead.
    const struct {
        const char* options;
        const char* says;
    } cases[] = {
        {"--crop 1,2,3", "--crop needs four numbers"},
        {"--crop 1,2,3,4,5", "--crop needs four numbers"},
        {"--crop 1,2,x,4", "--crop needs four numbers"},
        {"--crop 5,0,1,1", "inside out"},
        {"--crop 0,0,5,1,1,4", "inside out"},
        {"--spacing 0", "--spacing needs"},
        {"--spacing -2", "--spacing needs"},
        {"--spacing inf", "--spacing needs"},
        {"--turn nan", "--turn needs"},
        {"--turn", "--turn needs"},
        {"--offset 1,2", "--offset needs"},
        {"--offset 1,2,nan", "--offset needs"},
        {"--classes 2,dirt", "unknown class \"dirt\""},
        {"--classes 256", "unknown class \"256\""},
        {"--classes 2,,6", "unknown class \"\""},
        {"--colour pink", "unknown colour \"pink\""},
        {"--even", "--even needs --max-points"},
        {"--even --max-points 10 --spacing 1", "give one of them"},
        {"--max-points 0", "--max-points needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ToolRun run = convert(c.options, "missing.las", "out.bin");
        EXPECT_EQ(run.exit_code, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("cannot open"), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
    }
}

TEST_F(ConvertOptionsTest, FiltersThatLeaveNothingAndOneBadTileWriteNothing)
{
    write_bytes(at("tile.las"), las_of(scatter(50, 20, 3)));
    std::vector<CityPoint> noise = scatter(5, 20, 4);
    for (CityPoint& p : noise)
        p.cls = 18;
    write_bytes(at("noise.las"), las_of(noise));
    write_bytes(at("broken.ply"), "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                                  "property float y\nproperty float z\nend_header\n1 2 3\n");
    write_bytes(at("kept.bin"), "the old content");
    const struct {
        const char* options;
        std::vector<std::string> inputs;
        const char* says;
    } cases[] = {
        {"--crop 100,100,200,200", {"tile.las"}, "--crop 100,100,200,200 leaves no point"},
        {"--classes 15", {"tile.las", "noise.las"}, "--classes 15 leaves no point"},
        {"", {"noise.las"}, "--keep-noise keeps them"},
        {"--z-up", {"tile.las", "broken.ply", "tile.las"}, "broken.ply: line 9"},
        {"", {"tile.las", "missing.las"}, "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun run = convert_all(c.options, c.inputs, "kept.bin");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(file_bytes(at("kept.bin")).size(), std::string("the old content").size());
    }
    for (const std::string& name : folder_entries(dir))
        EXPECT_EQ(name.find("partial"), std::string::npos) << name;
}
