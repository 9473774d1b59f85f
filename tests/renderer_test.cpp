// tests/renderer_test.cpp: the cloud and logo renderers drawn offscreen on real GL, and the logo's
// decoding.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <stb_image.h>
#include <stb_image_write.h>

#include "assets/asset_setup.h"
#include "show/cloud_renderer.h"
#include "show/logo_renderer.h"
#include "tests/fixtures.h"

namespace {

// The camera at z = -4 looks along +Z with Y down, as the show's cameras do.
void look_from_front()
{
    // gluLookAt multiplies onto the current matrix, so without this reset the views of successive
    // loop rounds would pile up on one another.
    glLoadIdentity();
    gluLookAt(0.0, 0.0, -4.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0);
}

// Clears depth along with colour: these tests draw many times into one buffer, and depths left
// from an earlier draw could hide the points of the next.
void clear_to(float grey)
{
    glClearColor(grey, grey, grey, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A snapshot of the GL state that the renderers set, taken after a draw so that the tests can
// compare it with what they set before.
struct BlendState {
    float point_size;
    GLboolean blend;
    GLint source, destination;
};

BlendState blend_state()
{
    BlendState state{};
    glGetFloatv(GL_POINT_SIZE, &state.point_size);
    state.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC, &state.source);
    glGetIntegerv(GL_BLEND_DST, &state.destination);
    return state;
}

// The order of the members matters: they are initialised as declared, so bytes is filled before
// bind_cloud reads it. Keeping both in one struct also gives the buffer the same lifetime as the
// cloud bound to it.
struct BoundFixture {
    ByteBuffer bytes;
    PointCloud cloud;
    explicit BoundFixture(const std::vector<FixturePoint>& points)
        : bytes(cloud_bytes(points, 19)), cloud(bind_cloud(bytes))
    {
    }
};

// Seen from the camera at z = -4, these points lie 2.5 to 5 units away, so a mistake in the
// perspective moves them by different amounts.
const std::vector<FixturePoint> fixture_points = {
    {-1.0f, -0.5f, 0.0f, 255, 0, 0, 0},
    {0.8f, 0.4f, 1.0f, 0, 200, 40, 255},
    {0.0f, 0.9f, -1.5f, 90, 120, 250, 17},
    {0.3f, -0.7f, 0.5f, 255, 255, 255, 0},
};

}  // namespace

TEST(CloudRenderer, PointsLandWhereTheyProjectWithColourTimesAlphaOverTheBackground)
{
    ASSERT_TRUE(use_offscreen_gl());
    BoundFixture fixture(fixture_points);
    const float background = 0.2f;
    // The picture is cleared in each round, since blending over the previous round's points would
    // change the expected colours.
    for (float alpha : {1.0f, 0.5f, 0.25f}) {
        SCOPED_TRACE(alpha);
        clear_to(background);
        look_from_front();
        draw_cloud(fixture.cloud, alpha);
        Picture picture;
        for (const FixturePoint& point : fixture_points) {
            expect_blended_point(picture, point, alpha, background, 1.5);
        }
        // Two-pixel points: at most 3 x 3 pixels each, nothing elsewhere.
        size_t lit = picture.pixels_other_than(static_cast<unsigned char>(std::lround(background * 255)));
        // Four pixels is a 2 x 2 point that falls on whole pixels, so the four points must light
        // 16 to 36 pixels between them.
        EXPECT_GE(lit, fixture_points.size() * 4);
        EXPECT_LE(lit, fixture_points.size() * 9);
    }
    // Read after the last draw: draw_cloud leaves its state set instead of restoring what was
    // there before.
    BlendState after = blend_state();
    EXPECT_EQ(after.point_size, 2.0f);
    EXPECT_TRUE(after.blend);
    EXPECT_EQ(after.source, GL_SRC_ALPHA);
    EXPECT_EQ(after.destination, GL_ONE_MINUS_SRC_ALPHA);
}

// The state is first set to values that draw_cloud does not use, so that any change it makes
// shows. Negative zero is among the alphas because it compares equal to zero but has another sign
// bit.
TEST(CloudRenderer, AlphaZeroOrBelowTouchesNoState)
{
    ASSERT_TRUE(use_offscreen_gl());
    BoundFixture fixture(fixture_points);
    for (float alpha : {0.0f, -0.0f, -0.25f}) {
        SCOPED_TRACE(alpha);
        glPointSize(5.0f);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        clear_to(0.0f);
        look_from_front();
        draw_cloud(fixture.cloud, alpha);
        BlendState after = blend_state();
        EXPECT_EQ(after.point_size, 5.0f);
        EXPECT_FALSE(after.blend);
        EXPECT_EQ(after.source, GL_ONE);
        EXPECT_EQ(after.destination, GL_ZERO);
        EXPECT_EQ(Picture().pixels_other_than(0), 0u);
    }
}

// In contrast to an alpha of zero, a cloud without points still goes through the state changes, so
// point size and blending must come out as after a normal draw.
TEST(CloudRenderer, AnEmptyOrInvalidCloudDrawsNothingButSetsTheState)
{
    ASSERT_TRUE(use_offscreen_gl());
    ByteBuffer empty_file;
    ByteBuffer lying_file = cloud_bytes(fixture_points);
    // Writes 1000 over the four bytes at offset 8, after which the file no longer agrees with the
    // four points it holds.
    put_u32(lying_file, 8, 1000);
    // The list holds pointers because a list of buffers would copy both of them.
    for (const ByteBuffer* bytes : {&empty_file, &lying_file}) {
        clear_to(0.0f);
        look_from_front();
        draw_cloud(bind_cloud(*bytes), 1.0f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // the glBegin/glEnd pair is balanced
        BlendState after = blend_state();
        EXPECT_EQ(after.point_size, 2.0f);
        EXPECT_TRUE(after.blend);
        EXPECT_EQ(Picture().pixels_other_than(0), 0u);
    }
}

// Red lies 4 units from the camera and green 5, both on the view axis, so they fall on the same
// pixel. At alpha 1 the later green would replace the red completely if depth were not tested.
TEST(CloudRenderer, NearerPointDrawnFirstHidesAFartherOne)
{
    ASSERT_TRUE(use_offscreen_gl());
    BoundFixture fixture({{0.0f, 0.0f, 0.0f, 255, 0, 0, 0}, {0.0f, 0.0f, 1.0f, 0, 255, 0, 0}});
    clear_to(0.0f);
    look_from_front();
    draw_cloud(fixture.cloud, 1.0f);
    Picture picture;
    const unsigned char* rgb = picture.at(project(0.0, 0.0, 0.0));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
}

namespace {

// A logo of width x height with the given alpha bytes; its colour is noise the renderer ignores.
struct FixtureLogo {
    // logo_image points into this buffer, so the fixture has to outlive the draw and must not be
    // resized after construction.
    std::vector<unsigned char> pixels;
    // Copied before the constructor's body runs, and so before logo_image is replaced.
    LogoImage saved = logo_image;
    FixtureLogo(int width, int height, const std::vector<unsigned char>& alpha)
    {
        for (size_t i = 0; i < alpha.size(); ++i) {
            // The product wraps at 256: pixel 0 gets 13 and 242, pixel 4 gets 321 - 256 = 65 and
            // 190. A renderer that used colour would not give an even grey.
            unsigned char noise = static_cast<unsigned char>(i * 77 + 13);
            pixels.insert(pixels.end(), {noise, static_cast<unsigned char>(255 - noise), 0, alpha[i]});
        }
        // Taken after the last insert, because a growing vector moves its data.
        logo_image = LogoImage{width, height, pixels.data()};
    }
    // Puts the global logo back however the test's block is left, so the next test starts from the
    // same image.
    ~FixtureLogo() { logo_image = saved; }
};

// The grey points drawn in the picture, found near where each visible pixel should land.
void expect_logo_at(float s, int width, int height, const std::vector<unsigned char>& alpha)
{
    Picture picture;
    // The grey follows the scale: s = 0.6 gives 153 and s = 1 gives 255.
    unsigned char grey = static_cast<unsigned char>(std::lround(s * 255.0));
    size_t visible = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // An alpha of 1 already counts as visible; the silhouette has no threshold above zero.
            if (alpha[size_t(row * width + column)] == 0)
                continue;
            ++visible;
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            // Column over height, row over width.
            double x = double(float(2.0 * column * s / height - 1.0));
            // In the 4 x 2 logo at s = 1, the pixel in row 1, column 3 lands at x = 2 x 3 / 2 - 1
            // = 2 and y = 2 x 1 / 4 = 0.5. The cast to float rounds as single-precision vertices
            // do.
            double y = double(float(2.0 * row * s / width));
            WindowPoint at = project(x, y, s);
            // A failed ASSERT leaves this helper but not the calling test, which goes on with its
            // next case.
            ASSERT_TRUE(at.on_screen());
            bool found = false;
            // Looks half a pixel to either side, because rounding in the projection can put a
            // one-pixel point in the neighbouring pixel.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const unsigned char* rgb = picture.at(at.x + 0.5 * dx, at.y + 0.5 * dy);
                    if (std::abs(rgb[0] - grey) <= 1 && rgb[1] == rgb[0] && rgb[2] == rgb[0])
                        found = true;
                }
            EXPECT_TRUE(found);
        }
    }
    // One pixel per visible logo pixel and nothing else.
    EXPECT_EQ(picture.pixels_other_than(0), visible);
}

}  // namespace

TEST(LogoRenderer, SilhouetteComesFromAlphaAloneOnTheAspectRule)
{
    ASSERT_TRUE(use_offscreen_gl());
    struct LogoCase {
        int width, height;
        std::vector<unsigned char> alpha;
    };
    const LogoCase cases[] = {
        {3, 3, {255, 0, 1, 0, 128, 0, 7, 0, 255}},
        {4, 2, {255, 255, 0, 255, 1, 0, 0, 200}},   // wide: 2 x 4/2 world units across
        {2, 5, {255, 0, 0, 90, 255, 255, 0, 0, 3, 255}},  // tall
        {2, 2, {0, 0, 0, 0}},                        // fully transparent: nothing
    };
    for (const LogoCase& c : cases) {
        for (float s : {1.0f, 0.6f}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at s " << s);
            FixtureLogo logo(c.width, c.height, c.alpha);
            clear_to(0.0f);
            glLoadIdentity();
            // Eye and target share x and y, so the view runs straight along +Z. The aim is the
            // middle of the largest logos at s = 1: x from -1 to 2 for the 4 x 2 one, y from 0 to
            // 4 for the 2 x 5 one.
            gluLookAt(0.5, 2.0, -6.0, 0.5, 2.0, 0.0, 0.0, -1.0, 0.0);
            draw_logo(s);
            expect_logo_at(s, c.width, c.height, c.alpha);
        }
    }
}

// Every setting starts at something other than the expected value. The blend function is checked
// although blending ends up off, so draw_logo has to set it too.
TEST(LogoRenderer, LeavesBlendingOffAndPointSizeOne)
{
    ASSERT_TRUE(use_offscreen_gl());
    FixtureLogo logo(2, 2, {255, 255, 255, 255});
    glPointSize(2.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    look_from_front();
    draw_logo(0.5f);
    BlendState after = blend_state();
    EXPECT_EQ(after.point_size, 1.0f);
    EXPECT_FALSE(after.blend);
    EXPECT_EQ(after.source, GL_SRC_ALPHA);
    EXPECT_EQ(after.destination, GL_ONE_MINUS_SRC_ALPHA);
}

TEST(LogoRenderer, NoPixelsDrawNothingWhateverTheSizeSays)
{
    ASSERT_TRUE(use_offscreen_gl());
    // Saved by hand because no FixtureLogo is used here. The checks in the loop are EXPECTs, which
    // do not return, so the restore at the end is reached.
    LogoImage saved = logo_image;
    for (LogoImage logo : {LogoImage{}, LogoImage{40000, 40000, nullptr}}) {
        logo_image = logo;
        clear_to(0.0f);
        look_from_front();
        draw_logo(1.0f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(Picture().pixels_other_than(0), 0u);
    }
    logo_image = saved;
}

TEST(LogoLoading, DecodesToRgbaAndFailsToZeroByZero)
{
    std::string rgba_png = scratch_path("rgba.png");
    const unsigned char rgba[] = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 128};
    // The last argument is the row stride, 3 pixels x 4 bytes. The first pixel has alpha 0 and
    // must still keep its colour 1, 2, 3.
    ASSERT_TRUE(stbi_write_png(rgba_png.c_str(), 3, 1, 4, rgba, 12));
    std::string rgb_png = scratch_path("rgb.png");
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(stbi_write_png(rgb_png.c_str(), 1, 2, 3, rgb, 3));
    // A picture whose header is fine but too large to decode: the decoder reports its size first.
    std::string huge = scratch_path("huge.png");
    // A PPM header under a .png name, which works because stb_image goes by content. At three
    // bytes a pixel the picture needs 4.8 billion bytes, more than a 32-bit int can count.
    std::string header = "P6\n40000 40000\n255\n";
    write_file(huge, ByteBuffer(header.begin(), header.end()));
    std::string garbage = scratch_path("garbage.png");
    write_file(garbage, ByteBuffer{0x89, 'P', 'N', 'G', 1, 2, 3});

    LogoImage logo = load_logo(rgba_png.c_str());
    ASSERT_EQ(logo.width, 3);
    ASSERT_EQ(logo.height, 1);
    EXPECT_EQ(std::vector<unsigned char>(logo.pixels, logo.pixels + 12),
              std::vector<unsigned char>(rgba, rgba + 12));
    // The caller owns the decoded pixels, and logo is about to be overwritten.
    stbi_image_free(logo.pixels);

    logo = load_logo(rgb_png.c_str());
    ASSERT_EQ(logo.width, 1);
    ASSERT_EQ(logo.height, 2);
    // The file has no alpha channel, so the decoder fills in 255 and the two pixels take eight
    // bytes.
    EXPECT_EQ(std::vector<unsigned char>(logo.pixels, logo.pixels + 8),
              (std::vector<unsigned char>{10, 20, 30, 255, 40, 50, 60, 255}));
    stbi_image_free(logo.pixels);

    for (const std::string& path : {huge, garbage, scratch_path("no-logo.png")}) {
        SCOPED_TRACE(path);
        int width = -1, height = -1, channels = 0;
        // Calls the decoder directly first, to show that a failed decode can still leave a width
        // of 40000 behind. load_logo therefore has to set the size to zero itself.
        unsigned char* raw = stbi_load(path.c_str(), &width, &height, &channels, 4);
        EXPECT_EQ(raw, nullptr);
        if (path == huge) {
            EXPECT_EQ(width, 40000);  // the case the renderer must be protected from
        }
        logo = load_logo(path.c_str());
        EXPECT_EQ(logo.pixels, nullptr);
        EXPECT_EQ(logo.width, 0);
        EXPECT_EQ(logo.height, 0);
    }
}
