// tests/scenes_test.cpp: the three scenes' cameras and fades, as values and as offscreen stills.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <filesystem>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include "assets/asset_setup.h"
#include "show/scenes.h"
#include "show/schedule.h"
#include "tests/fixtures.h"

TEST(SceneView, OpacityOfEachSceneAtTheEdgesOfItsFades)
{
    struct OpacityCase {
        int scene;
        float p;
        float alpha;
    };
    const OpacityCase cases[] = {
        {0, 0x1p-20f, float(0.75 * 0x1p-20)},
        {0, 0.5f, 0.375f},
        {0, 1.0f, 0.75f},
        // Scene 1: the double 0.9 decides; 0.9f and 1 - 0.9f are subtracted and divided by.
        {1, 0.5f, 0.5f},
        {1, 0x1.ccccccp-1f, 0.5f},            // 0.9f itself lies below the double 0.9
        {1, 0x1.cccccep-1f, 0x1.ffffecp-2f},  // the next float up starts the fade
        {1, 0.95f, 0.25f},
        {1, 0.99f, 0x1.99997ap-5f},
        {1, 1.0f, 0.0f},                      // exactly 0: not drawn
        // Scene 2: 0.5 x (1 - 1.2f x p), gone from p = 1 / 1.2.
        {2, 0.5f, 0x1.999998p-3f},
        {2, 0.8f, 0x1.47adf8p-6f},
        {2, 0x1.aaaaa8p-1f, 0x1.dddde0p-26f},  // the float just below 1 / 1.2: still drawn
        {2, 0x1.aaaaaap-1f, -0x1.111110p-27f},  // float(1 / 1.2): gone
        {2, 1.0f, -0x1.9999a0p-4f},
    };
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " p " << c.p);
        const SceneCamera cameras[3] = {SceneCamera::tower_orbit, SceneCamera::city_flight,
                                        SceneCamera::city_into_white};
        EXPECT_EQ(named_view(cameras[c.scene], c.p).cloud_alpha, c.alpha);
    }
}

namespace {

struct Camera {
    double eye[3], centre[3], up[3];
};

// Each scene's camera, worked out here from its path.
Camera camera_of(int scene, float p)
{
    if (scene == 0) {
        double a = 1.1 * p;
        return {{-3 * std::cos(a), 1, -3 * std::sin(a)}, {0, 1.75, 2}, {0, -1, 1}};
    }
    if (scene == 1) {
        double q = float(1 - (1 - double(p)) * (1 - double(p)));
        double a = -1.8 * q, r = 10 * q;
        return {{r * std::sin(a), q + 0.5, r * std::cos(a)}, {0, 1.5 * q - 0.5, 0}, {0, -1, 0}};
    }
    return {{10, 1 - double(p), -2}, {0, 1 - double(p), 0}, {0, -1, 0}};
}

const std::vector<FixturePoint> tower_points = {
    {0.0f, 1.75f, 2.0f, 250, 200, 100, 0},
    {0.6f, 1.2f, 2.4f, 40, 250, 250, 99},
    {-0.5f, 2.3f, 1.5f, 255, 255, 255, 1},
};
const std::vector<FixturePoint> city_points = {
    {0.0f, 0.0f, 0.0f, 255, 128, 0, 0},
    {1.0f, 0.6f, -1.0f, 0, 255, 255, 200},
    {-1.2f, 1.0f, 1.0f, 200, 0, 255, 3},
    {0.5f, -0.4f, 0.6f, 255, 255, 255, 0},
};
constexpr int logo_size = 2;

// The working folder with the three picture files, loaded once as the show loads them.
class Scenes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string folder = scratch_path("show");
        std::filesystem::create_directories(folder);
        write_file(folder + "/tokyo.bin", cloud_bytes(city_points, 21, "city  ok"));
        write_file(folder + "/tower.bin", cloud_bytes(tower_points));
        const unsigned char logo[] = {9, 9, 9, 255, 0, 0, 0, 1, 5, 5, 5, 0, 200, 100, 0, 255};
        stbi_write_png((folder + "/logo.png").c_str(), logo_size, logo_size, 4, logo, 8);
        std::string before = std::filesystem::current_path();
        ASSERT_EQ(chdir(folder.c_str()), 0);
        ASSERT_TRUE(use_offscreen_gl());
        DebugCapture debug;
        load_assets();
        report = debug.text();
        ASSERT_EQ(chdir(before.c_str()), 0);
    }
    static std::string report;
};
std::string Scenes::report;

// Draws the show at elapsed and checks every fixture point, and the logo, where the moment's
// camera puts them.
void expect_still(uint32_t elapsed, bool city_drawn, bool tower_drawn)
{
    SceneMoment moment = scene_at(elapsed);
    ASSERT_GE(moment.scene, 0);
    float p = moment.progress;
    double background = moment.scene == 2 ? p : 0.0;
    SceneView view = scene_view(moment);
    Camera camera = camera_of(moment.scene, p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(view.eye[i], camera.eye[i], 1e-12);
        EXPECT_NEAR(view.centre[i], camera.centre[i], 1e-12);
        EXPECT_EQ(view.up[i], camera.up[i]);
    }

    draw_show_at(elapsed);
    Picture picture;
    glLoadIdentity();
    gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], camera.centre[0], camera.centre[1],
              camera.centre[2], camera.up[0], camera.up[1], camera.up[2]);
    const std::vector<FixturePoint>& points = moment.scene == 0 ? tower_points : city_points;
    bool drawn = moment.scene == 0 ? tower_drawn : city_drawn;
    double alpha = drawn ? view.cloud_alpha : 0.0;
    size_t lit = 0;
    for (const FixturePoint& point : points) {
        SCOPED_TRACE(testing::Message() << "point " << point.x << " " << point.y << " " << point.z);
        expect_blended_point(picture, point, alpha, background, 2.0);
        lit += 9;
    }
    if (moment.scene == 0) {
        // The logo's two visible pixels, column over height and row over width, grey p.
        for (int pixel : {0, 1, 3}) {
            int column = pixel % logo_size, row = pixel / logo_size;
            WindowPoint at = project(float(2.0 * column * p / logo_size - 1.0),
                                     float(2.0 * row * p / logo_size), p);
            ASSERT_TRUE(at.on_screen());
            const unsigned char* rgb = picture.at(at);
            EXPECT_NEAR(rgb[0], 255.0 * p, 1.0);
            EXPECT_EQ(rgb[1], rgb[0]);
        }
        lit += 3;
    }
    glLoadIdentity();
    // The clear's own rounding of a half-way grey is GL's: take it from a corner.
    unsigned char grey = picture.at(0.5, 0.5)[0];
    EXPECT_NEAR(grey, background * 255, 1.0);
    // Nothing is drawn but the fixture points: a faded-out cloud leaves the bare background.
    size_t differing = picture.pixels_other_than(grey);
    if (alpha == 0.0 && moment.scene != 0) {
        EXPECT_EQ(differing, 0u);
    } else {
        EXPECT_LE(differing, lit);
    }
}

}  // namespace

TEST_F(Scenes, SetUpReportsBothCloudsAndTheLogo)
{
    EXPECT_EQ(report, "loaded 85 bytes\nloaded 64 bytes\nlogo loaded 2 x 2\n");
    EXPECT_EQ(city_cloud.count, city_points.size());
    EXPECT_EQ(tower_cloud.count, tower_points.size());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(Scenes, TowerFadesInUnderTheCirclingCameraWithTheGrowingLogo)
{
    for (uint32_t elapsed : {1800u, 9000u, 14400u, 18000u}) {
        SCOPED_TRACE(elapsed);
        expect_still(elapsed, false, true);
    }
}

TEST_F(Scenes, CityFliesOutAndFadesOverTheLastTenth)
{
    for (uint32_t elapsed : {23000u, 28000u, 35000u, 36500u, 37000u}) {
        SCOPED_TRACE(elapsed);
        expect_still(elapsed, true, false);
    }
    expect_still(38000, false, false);  // p = 1: opacity 0
}

TEST_F(Scenes, CityFadesIntoWhiteAndIsGoneFromOneOverOnePointTwo)
{
    for (uint32_t elapsed : {40000u, 48000u, 52000u}) {
        SCOPED_TRACE(elapsed);
        expect_still(elapsed, true, false);
    }
    // p = 16667 / 20000 is the first moment past 1 / 1.2.
    for (uint32_t elapsed : {54667u, 56000u, 58000u}) {
        SCOPED_TRACE(elapsed);
        expect_still(elapsed, false, false);
    }
}
