// tests/frame_path_test.cpp: which renderer draws the window's frames, the CPU picture put into a
// GL context pixel for pixel, and the order in which the CPU path draws and shows frames.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame/frame_upload.h"
#include "app/offscreen/offscreen_gl.h"
#include "app/run_show.h"
#include "assets/asset_setup.h"
#include "assets/cloud_writer.h"
#include "content/tower_cloud.h"
#include "raster/cpu_renderer.h"
#include "show/projection.h"
#include "show/renderer_choice.h"

struct ChoiceCase {
    const char* renderer;
    const char* forced;
    FramePath path;
};

TEST(FramePath, SoftwareGlGetsTheCpuRendererUnlessForced)
{
    using P = FramePath;
    const ChoiceCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, P::cpu},
        {"softpipe", nullptr, P::cpu},
        {"Software Rasterizer", nullptr, P::cpu},  // Mesa's swrast
        {"swrast", nullptr, P::cpu},
        {"GDI Generic", nullptr, P::cpu},           // the Windows system's own GL
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, P::gl},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", nullptr, P::gl},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", nullptr, P::gl},
        {"", nullptr, P::gl},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "gl", P::gl},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "cpu", P::cpu},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", P::cpu},  // anything else: the driver decides
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "CPU", P::gl},
        {nullptr, "cpu", P::gl},  // no context: nothing can be shown
        {nullptr, nullptr, P::gl},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.renderer ? c.renderer : "(none)") + " / " +
                     (c.forced ? c.forced : "(unset)"));
        EXPECT_EQ(choose_frame_path(c.renderer, c.forced), c.path);
    }
}

// Every pixel a colour of its own place, so a flipped, shifted or filtered copy shows.
static CpuFrame patterned_frame()
{
    CpuFrame frame;
    frame.colour.resize(size_t(frame_width) * frame_height);
    frame.depth.assign(frame.colour.size(), depth_far);
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            uint32_t red = uint32_t(x & 255), green = uint32_t(y & 255);
            uint32_t blue = uint32_t(x >> 8 | (y >> 8) << 4 | 0x80);
            frame.colour[size_t(y) * frame_width + x] = 0xff000000u | blue << 16 | green << 8 | red;
        }
    }
    return frame;
}

// How many pixels of the picture drawn so far differ from frame's.
static size_t pixels_differing_from(const CpuFrame& frame)
{
    std::vector<unsigned char> rgb;
    read_picture_rgb(frame_width, frame_height, rgb);
    size_t differing = 0;
    for (size_t i = 0; i < frame.colour.size(); ++i) {
        const uint32_t c = frame.colour[i];
        if (rgb[3 * i] != (c & 255) || rgb[3 * i + 1] != (c >> 8 & 255) ||
            rgb[3 * i + 2] != (c >> 16 & 255))
            ++differing;
    }
    return differing;
}

// One context for the process: the upload keeps its texture from call to call.
static bool offscreen_context()
{
    static std::string why;
    static const bool made = create_offscreen_gl(frame_width, frame_height, why);
    if (!made)
        ADD_FAILURE() << why;
    return made;
}

TEST(FrameUpload, FillsTheViewportTopRowFirstAndRestoresTheState)
{
    ASSERT_TRUE(offscreen_context());
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.4f, 0.6f, 0.5f);
    GLdouble projection_before[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection_before);
    glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const CpuFrame frame = patterned_frame();
    upload_frame(frame);
    upload_frame(frame);  // the second time into the texture made the first time
    EXPECT_EQ(pixels_differing_from(frame), 0u);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLdouble projection_after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection_after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projection_after[i], projection_before[i]);
}

// The CPU path reads each frame's moment as its drawing starts, shows that frame on the next
// call while the one after is drawn, and never shows the frame past the end.
namespace {
const uint32_t moments[] = {9000, 9500, 58001};
int readings = 0;
uint32_t next_moment()
{
    return moments[readings++];
}

}  // namespace

TEST(FramePath, TheCpuPathShowsEachFrameOneCallAfterItsMomentWasRead)
{
    ASSERT_TRUE(offscreen_context());
    ByteBuffer tower = encode_cloud(make_tower_cloud());
    tower_cloud = bind_cloud(tower);
    setenv("KORVAN_RENDERER", "cpu", 1);
    CpuFrame first, second;
    cpu_draw_show_at(first, moments[0]);
    cpu_draw_show_at(second, moments[1]);
    ASSERT_FALSE(first.colour == second.colour);  // the two moments differ on screen

    EXPECT_FALSE(draw_next_frame(next_moment));
    EXPECT_EQ(readings, 2);  // this frame's moment, then the next one's as its drawing started
    EXPECT_EQ(pixels_differing_from(first), 0u);
    EXPECT_FALSE(draw_next_frame(next_moment));
    EXPECT_EQ(readings, 3);
    EXPECT_EQ(pixels_differing_from(second), 0u);
    EXPECT_TRUE(draw_next_frame(next_moment));  // past the end: drawn, never put on screen
    EXPECT_EQ(readings, 3);
    EXPECT_EQ(pixels_differing_from(second), 0u);
    unsetenv("KORVAN_RENDERER");
    tower_cloud = PointCloud{};
}
