// tests/raster_test.cpp: the CPU renderer against the GL path (llvmpipe) pixel for pixel, on small
// clouds that each show one rasterization rule and on stills of the default content.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "assets/asset_setup.h"
#include "assets/cloud_writer.h"
#include "content/city_cloud.h"
#include "content/dense_cloud.h"
#include "content/tower_cloud.h"
#include "raster/cloud_culling.h"
#include "raster/cpu_renderer.h"
#include "show/cloud_renderer.h"
#include "show/logo_renderer.h"
#include "show/schedule.h"
#include "tests/fixtures.h"

namespace {

// The camera at z = -4 looks along +Z with Y down, as the show's cameras do.
const SceneView front_view{{0.0, 0.0, -4.0}, {0.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, 0.0f};

// A camera off every axis, so that no product of the projection is exact.
const SceneView tilted_view{{1.3, -0.7, -3.6}, {0.1, 0.2, 0.5}, {0.2, -1.0, 0.1}, 0.0f};

PointTransform transform_of(const SceneView& view)
{
    return point_transform(show_projection_matrix(frame_width, frame_height), look_at_matrix(view));
}

PointTransform front_transform()
{
    return transform_of(front_view);
}

void look_from(const SceneView& view)
{
    glLoadIdentity();
    gluLookAt(view.eye[0], view.eye[1], view.eye[2], view.centre[0], view.centre[1],
              view.centre[2], view.up[0], view.up[1], view.up[2]);
}

void look_from_front()
{
    look_from(front_view);
}

// How many pixels of the GL picture drawn so far differ from the CPU frame.
size_t differing_pixels(const CpuFrame& frame)
{
    Picture gl;
    size_t differ = 0;
    for (size_t i = 0; i < frame.colour.size(); ++i) {
        const uint32_t cpu = frame.colour[i];
        const unsigned char* rgb = &gl.rgb[i * 3];
        if (rgb[0] != (cpu & 0xff) || rgb[1] != (cpu >> 8 & 0xff) || rgb[2] != (cpu >> 16 & 0xff))
            ++differ;
    }
    return differ;
}

// A world position on the front camera's z = 0 plane (along x, or along y when down is set)
// whose window coordinate is exactly target, or the float nearest to it from below when none
// is: found by bisection on the CPU renderer's own rules.
float world_at_window(float target, bool down)
{
    PointTransform t = front_transform();
    // Both ranges lie within the view, where the window coordinate grows with the position.
    float low = down ? -2.0f : -3.0f, high = -low;
    for (int step = 0; step < 200 && low < high; ++step) {
        float middle = low + (high - low) / 2;
        WindowVertex v{};
        project_vertex<true>(t, down ? 0.0f : middle, down ? middle : 0.0f, 0.0f, v);
        // Y grows downwards on screen, and so does window y.
        if ((down ? v.y : v.x) < target)
            low = std::nextafter(middle, high);
        else
            high = middle;
    }
    return high;
}

float world_x_at_window(float target)
{
    return world_at_window(target, false);
}

float world_y_at_window(float target)
{
    return world_at_window(target, true);
}

// Every lane layer the band pass can run on here, the widest last.
std::vector<BandLanes> supported_band_lanes()
{
    std::vector<BandLanes> all;
    for (BandLanes lanes : {BandLanes::scalar, BandLanes::sse41, BandLanes::avx2})
        if (lanes <= widest_band_lanes())
            all.push_back(lanes);
    return all;
}

struct RuleCase {
    const char* rule;
    std::vector<FixturePoint> points;
    float alpha;
    float background;
    const SceneView* view = &front_view;
};

std::vector<RuleCase> rule_cases()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<RuleCase> cases;
    // Centres on pixel edges, pixel centres and half-way between, in x and in y.
    std::vector<FixturePoint> edges;
    for (int i = 0; i < 8; ++i) {
        float fraction = float(i) / 8.0f;
        edges.push_back({world_x_at_window(300.0f + 20.0f * float(i) + fraction), -0.5f, 0.0f, 250, 40, 10, 0});
        edges.push_back({0.5f, world_y_at_window(200.0f + 20.0f * float(i) + fraction), 0.0f, 10, 200, 90, 0});
    }
    // Where rounding the 1/256-pixel position half-way decides which pixels a point covers: the
    // nearest 2 x 2 pixels flip at m - 1/2 across and at m - 1/2 + 1/256 down.
    for (int i = 0; i < 4; ++i) {
        float across = 500.5f + 20.0f * float(i) + (i % 2 ? 1.0f : -1.0f) / 512.0f;
        float down = 400.5f + 20.0f * float(i) + 1.0f / 256.0f + (i % 2 ? 1.0f : -1.0f) / 512.0f;
        edges.push_back({world_x_at_window(across), 0.7f, 0.0f, 255, 255, 255, 0});
        edges.push_back({-0.7f, world_y_at_window(down), 0.0f, 255, 255, 0, 0});
    }
    cases.push_back({"centres on pixel edges, centres and halves", edges, 1.0f, 0.0f});
    // Enough points at random places that every rounding of the projection shows.
    std::vector<FixturePoint> scattered;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 30000; ++i)
        scattered.push_back({next() * 5.0f - 2.5f, next() * 3.0f - 1.5f, next() * 6.0f - 1.0f,
                             uint8_t(next() * 255.0f), uint8_t(next() * 255.0f),
                             uint8_t(next() * 255.0f), 0});
    cases.push_back({"points scattered over the view", scattered, 0.6f, 0.0f, &tilted_view});
    cases.push_back({"partly off each edge of the picture",
                     {{world_x_at_window(0.3f), 0.0f, 0.0f, 255, 255, 255, 0},
                      {world_x_at_window(1279.8f), 0.1f, 0.0f, 255, 0, 0, 0},
                      {-0.2f, world_y_at_window(0.2f), 0.0f, 0, 255, 0, 0},
                      {0.2f, world_y_at_window(719.9f), 0.0f, 0, 0, 255, 0},
                      {world_x_at_window(-0.4f), 0.3f, 0.0f, 255, 255, 0, 0}},
                     0.8f, 0.1f});
    cases.push_back({"near and far planes, behind the camera",
                     {{0.0f, 0.0f, -3.9f + 1e-6f, 255, 0, 0, 0},
                      {0.001f, 0.0f, -3.9f - 1e-6f, 0, 255, 0, 0},
                      {0.002f, 0.0f, -3.95f, 0, 0, 255, 0},
                      {0.5f, 0.5f, 995.0f, 255, 255, 0, 0},
                      {0.6f, 0.5f, 996.5f, 255, 0, 255, 0},
                      {3.0f, 0.5f, 1200.0f, 0, 255, 255, 0},
                      {0.0f, 0.0f, -5.0f, 255, 255, 255, 0},
                      {0.0f, 0.0f, -4.0f, 255, 255, 255, 0}},
                     1.0f, 0.0f});
    cases.push_back({"equal depths: the first point drawn stays",
                     {{0.1f, 0.1f, 1.0f, 255, 0, 0, 0}, {0.1f, 0.1f, 1.0f, 0, 255, 0, 0},
                      {0.1f, 0.1f, 1.0f, 0, 0, 255, 0}},
                     0.7f, 0.3f});
    cases.push_back({"blending in file order, near first and far first",
                     {{-0.3f, 0.0f, 2.0f, 200, 10, 10, 0}, {-0.3f, 0.0f, 1.0f, 10, 200, 10, 0},
                      {0.3f, 0.0f, 1.0f, 10, 10, 200, 0}, {0.3f, 0.0f, 2.0f, 200, 200, 10, 0},
                      {0.301f, 0.002f, 0.999f, 90, 90, 90, 0}},
                     0.6f, 0.25f});
    std::vector<FixturePoint> overlapping;
    for (int i = 0; i < 64; ++i)
        overlapping.push_back({0.0004f * float(i), 0.0003f * float(i), 1.0f - 0.001f * float(i), uint8_t(4 * i),
                               uint8_t(255 - 4 * i), uint8_t(i), 0});
    cases.push_back({"opacity exactly half a byte: tipped by w", overlapping, 0.5f, 0.2f});
    cases.push_back({"opacity above 1", overlapping, 1.5f, 0.6f});
    cases.push_back({"opacity small", overlapping, 0.01f, 0.9f});
    cases.push_back({"not a number and infinities are dropped",
                     {{nan, 0.0f, 0.0f, 255, 0, 0, 0}, {0.0f, inf, 0.0f, 255, 0, 0, 0},
                      {0.0f, 0.0f, -inf, 255, 0, 0, 0}, {0.2f, 0.2f, 0.0f, 0, 255, 0, 0}},
                     1.0f, 0.0f});
    cases.push_back({"an empty cloud", {}, 1.0f, 0.5f});
    return cases;
}

}  // namespace

TEST(CpuRenderer, EachRasterizationRuleMatchesTheGlPathPixelForPixel)
{
    ASSERT_TRUE(use_offscreen_gl());
    CpuFrame frame;
    for (const RuleCase& c : rule_cases()) {
        SCOPED_TRACE(c.rule);
        ByteBuffer bytes = cloud_bytes(c.points);
        PointCloud cloud = bind_cloud(bytes);
        glClearColor(c.background, c.background, c.background, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look_from(*c.view);
        draw_cloud(cloud, c.alpha);
        for (BandLanes lanes : supported_band_lanes()) {
            SCOPED_TRACE(int(lanes));
            use_band_lanes(lanes);
            clear_cpu_frame(frame, c.background);
            cpu_draw_cloud(frame, transform_of(*c.view), cloud, c.alpha);
            EXPECT_EQ(differing_pixels(frame), 0u);
        }
        use_band_lanes(widest_band_lanes());
    }
}

TEST(CpuRenderer, LogoPointsMatchTheGlPathAfterACloud)
{
    ASSERT_TRUE(use_offscreen_gl());
    // A 7 x 3 logo with holes, over a cloud that lies partly in front of it.
    std::vector<unsigned char> pixels(7 * 3 * 4, 0);
    for (int i = 0; i < 21; ++i)
        pixels[size_t(i) * 4 + 3] = (i % 3 == 0) ? 0 : 200;
    LogoImage logo{7, 3, pixels.data()};
    ByteBuffer bytes = cloud_bytes({{-0.95f, 0.02f, 0.3f, 255, 0, 0, 0}, {-0.9f, 0.05f, 0.9f, 0, 0, 255, 0}});
    PointCloud cloud = bind_cloud(bytes);
    CpuFrame frame;
    for (float s : {0.05f, 0.5f, 0.73f, 1.0f}) {
        SCOPED_TRACE(s);
        logo_image = logo;
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look_from_front();
        draw_cloud(cloud, 0.75f);
        draw_logo(s);
        clear_cpu_frame(frame, 0.0f);
        PointTransform t = front_transform();
        cpu_draw_cloud(frame, t, cloud, 0.75f);
        cpu_draw_logo(frame, t, logo, s);
        EXPECT_EQ(differing_pixels(frame), 0u);
    }
    logo_image = LogoImage{};
}

// The default tower and city, at moments across the three scenes.
class DefaultContent : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        city = encode_cloud(make_city_cloud());
        tower = encode_cloud(make_tower_cloud());
    }
    void SetUp() override
    {
        city_cloud = bind_cloud(city);
        tower_cloud = bind_cloud(tower);
    }
    void TearDown() override { city_cloud = tower_cloud = PointCloud{}; }
    static ByteBuffer city, tower;
};
ByteBuffer DefaultContent::city, DefaultContent::tower;

TEST_F(DefaultContent, StillsAcrossTheScenesMatchTheGlPath)
{
    ASSERT_TRUE(use_offscreen_gl());
    CpuFrame frame;
    for (uint32_t elapsed : {600u, 9000u, 17500u, 18001u, 24000u, 30000u, 36500u, 38001u, 44000u,
                             50000u, 54000u}) {
        SCOPED_TRACE(elapsed);
        draw_show_at(elapsed);
        cpu_draw_show_at(frame, elapsed);
        size_t differ = differing_pixels(frame);
        double share = 100.0 * double(differ) / double(frame.colour.size());
        std::printf("still at %u ms: %zu differing pixels (%.4f%%)\n", elapsed, differ, share);
        // The rules are the rasterizer's own, so nothing may differ; a rounding step done
        // differently shows here as a few hundred pixels, well under a tenth of a percent.
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(DefaultContent, OneThreadAndAllThreadsGiveTheSameBytes)
{
    CpuFrame spread, alone;
    for (uint32_t elapsed : {9000u, 28000u, 45000u}) {
        SCOPED_TRACE(elapsed);
        set_cpu_renderer_single_thread(false);
        cpu_draw_show_at(spread, elapsed);
        set_cpu_renderer_single_thread(true);
        cpu_draw_show_at(alone, elapsed);
        set_cpu_renderer_single_thread(false);
        EXPECT_TRUE(spread.colour == alone.colour);
        EXPECT_TRUE(spread.depth == alone.depth);
    }
}

// The default clouds four times denser, as a finer scan of the same place: many more chunks and
// splats, and in the city flight many blocks outside the view.
class DenseContent : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        city_points = make_city_cloud();
        dense_city = densify_cloud(city_points, dense_neighbours, dense_radius);
        city = encode_cloud(dense_city);
        tower = encode_cloud(densify_cloud(make_tower_cloud(), dense_neighbours, dense_radius));
    }
    static void TearDownTestSuite()
    {
        city_points = dense_city = {};
        city = tower = {};
    }
    void SetUp() override
    {
        city_cloud = bind_cloud(city);
        tower_cloud = bind_cloud(tower);
    }
    void TearDown() override { city_cloud = tower_cloud = PointCloud{}; }
    static std::vector<CloudPoint> city_points, dense_city;
    static ByteBuffer city, tower;
};
std::vector<CloudPoint> DenseContent::city_points, DenseContent::dense_city;
ByteBuffer DenseContent::city, DenseContent::tower;

TEST_F(DenseContent, EveryPointIsFollowedByThreeNeighboursOfItsColour)
{
    ASSERT_EQ(dense_city.size(), city_points.size() * 4);
    for (size_t i = 0; i < city_points.size(); ++i) {
        const CloudPoint& point = city_points[i];
        ASSERT_EQ(std::memcmp(&dense_city[4 * i], &point, sizeof point), 0) << i;
        for (size_t k = 1; k < 4; ++k) {
            const CloudPoint& near = dense_city[4 * i + k];
            const double dx = near.x - point.x, dy = near.y - point.y, dz = near.z - point.z;
            // Within the radius, give or take the rounding of the coordinates to float.
            ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), dense_radius * (1 + 1e-4)) << i;
            ASSERT_TRUE(near.red == point.red && near.green == point.green &&
                        near.blue == point.blue && near.spare == point.spare)
                << i;
        }
    }
}

TEST_F(DenseContent, StillsMatchTheGlPathAndOneThreadGivesTheSameBytes)
{
    ASSERT_TRUE(use_offscreen_gl());
    CpuFrame spread, alone;
    for (uint32_t elapsed : {9000u, 20000u, 28000u, 45000u}) {
        SCOPED_TRACE(elapsed);
        draw_show_at(elapsed);
        cpu_draw_show_at(spread, elapsed);
        EXPECT_EQ(differing_pixels(spread), 0u);
        // One thread, on every lane layer of either pass that rounds as llvmpipe does here.
        set_cpu_renderer_single_thread(true);
        for (BandLanes lanes : supported_band_lanes()) {
            SCOPED_TRACE(int(lanes));
            use_band_lanes(lanes);
            cpu_draw_show_at(alone, elapsed);
            EXPECT_TRUE(spread.colour == alone.colour);
            EXPECT_TRUE(spread.depth == alone.depth);
        }
        for (ProjectionLanes lanes : {ProjectionLanes::unfused, ProjectionLanes::avx,
                                      ProjectionLanes::avx2, ProjectionLanes::avx512}) {
            SCOPED_TRACE(100 + int(lanes));
            if (!use_projection_lanes(lanes))
                continue;
            cpu_draw_show_at(alone, elapsed);
            EXPECT_TRUE(spread.colour == alone.colour);
            EXPECT_TRUE(spread.depth == alone.depth);
        }
        use_projection_lanes(widest_projection_lanes());
        set_cpu_renderer_single_thread(false);
    }
}

// Blocks of points around each face of the front camera's view volume, some straddling it, some
// just outside, at gaps from a few ulps to a millimetre.
TEST(CloudCulling, LeavesOutOnlyBlocksThatDrawNothingAndAllThatLieClearlyOutside)
{
    const PointTransform t = front_transform();
    // The last point still drawn on the way out from the middle of the view along out.
    auto on_face = [&t](const float out[3]) {
        float inside = 0.0f, outside = 2000.0f;
        for (int step = 0; step < 200 && std::nextafter(inside, outside) < outside; ++step) {
            const float middle = inside + (outside - inside) / 2;
            WindowVertex v;
            if (project_vertex<true>(t, out[0] * middle, out[1] * middle, out[2] * middle, v))
                inside = middle;
            else
                outside = middle;
        }
        return inside;
    };
    struct Face {
        const char* name;
        float out[3];  // the way out of the view volume from its middle, along an axis
    };
    const Face faces[] = {
        {"left", {-1, 0, 0}}, {"right", {1, 0, 0}}, {"top", {0, -1, 0}},
        {"bottom", {0, 1, 0}}, {"near", {0, 0, -1}}, {"far", {0, 0, 1}},
    };
    // From the face to the block's near side; 1e-3 is clearly outside, except at the far face,
    // where clip z and w nearly agree and rounding blurs the face over about a unit.
    const float gaps[] = {0.0f, 1e-7f, 1e-6f, 1e-5f, 1e-3f, 20.0f};
    const float sizes[] = {1e-6f, 1e-4f, 0.05f};
    std::vector<FixturePoint> points;
    struct Block {
        const char* face;
        float gap, size;
    };
    std::vector<Block> blocks;
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (const Face& f : faces) {
        const float edge = on_face(f.out);
        for (float gap : gaps) {
            for (float size : sizes) {
                // Straddling the face (gap 0 starts on it, reaching inside) or wholly outside.
                const float from = gap == 0.0f ? -size : gap;
                for (uint32_t i = 0; i < cull_block_points; ++i) {
                    const float along = from + next() * size, a = next() - 0.5f, b = next() - 0.5f;
                    // Spread across the face too, where it runs along x or y.
                    points.push_back({f.out[0] * (edge + along) + (f.out[0] == 0 ? a * 0.5f : 0.0f),
                                      f.out[1] * (edge + along) + (f.out[1] == 0 ? b * 0.3f : 0.0f),
                                      f.out[2] * (edge + along), 255, 255, 255, 0});
                }
                blocks.push_back({f.name, gap, size});
            }
        }
    }
    ByteBuffer bytes = cloud_bytes(points);
    const PointCloud cloud = bind_cloud(bytes);
    const CloudBounds* bounds = bounds_of(cloud);
    ASSERT_NE(bounds, nullptr);
    ASSERT_EQ(bounds->blocks.size(), blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(std::string(blocks[b].face) + " face, gap " + std::to_string(blocks[b].gap) +
                     ", size " + std::to_string(blocks[b].size));
        bool drawn = false;
        for (uint32_t i = 0; i < cull_block_points; ++i) {
            const FixturePoint& p = points[b * cull_block_points + i];
            WindowVertex v;
            drawn = drawn || project_vertex<true>(t, p.x, p.y, p.z, v) ||
                    project_vertex<false>(t, p.x, p.y, p.z, v);
        }
        const bool left_out = block_is_outside(t, bounds->blocks[b]);
        if (drawn) {
            EXPECT_FALSE(left_out);
        }
        if (blocks[b].gap >= (std::string(blocks[b].face) == "far" ? 20.0f : 1e-3f)) {
            EXPECT_TRUE(left_out);
        }
    }
}

// Bounds follow the bytes, not the address: other points bound where a cloud was are culled as
// what they are, and a block holding an infinity is never left out.
TEST(CloudCulling, BoundsBelongToTheBytesTheyWereWorkedOutFrom)
{
    const float inf = std::numeric_limits<float>::infinity();
    const PointTransform t = front_transform();
    std::vector<FixturePoint> outside(cull_block_points, {0.0f, 0.0f, -10.0f, 255, 0, 0, 0});
    ByteBuffer bytes = cloud_bytes(outside);
    PointCloud cloud = bind_cloud(bytes);
    ASSERT_TRUE(block_is_outside(t, bounds_of(cloud)->blocks[0]));
    // The same buffer, now with the points in view.
    std::vector<FixturePoint> inside(cull_block_points, {0.0f, 0.0f, 1.0f, 255, 0, 0, 0});
    ByteBuffer in_view = cloud_bytes(inside);
    std::copy(in_view.begin(), in_view.end(), bytes.begin());
    EXPECT_FALSE(block_is_outside(t, bounds_of(bind_cloud(bytes))->blocks[0]));
    outside[7].z = -inf;
    ByteBuffer with_infinity = cloud_bytes(outside);
    EXPECT_FALSE(block_is_outside(t, bounds_of(bind_cloud(with_infinity))->blocks[0]));
}

TEST(CpuRenderer, TheFirstMomentLeavesTheFrameAsItWas)
{
    CpuFrame frame;
    EXPECT_FALSE(cpu_draw_show_at(frame, 0));
    ASSERT_EQ(frame.colour.size(), size_t(frame_width) * frame_height);
    EXPECT_EQ(frame.colour[0], 0xff000000u);  // a new frame is black
    cpu_draw_show_at(frame, 57000);           // near white
    std::vector<uint32_t> before = frame.colour;
    cpu_draw_show_at(frame, 0);
    EXPECT_TRUE(frame.colour == before);
    EXPECT_TRUE(cpu_draw_show_at(frame, 58001));
}
