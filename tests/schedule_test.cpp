// tests/schedule_test.cpp: which scene and progress each moment gets, the wrapping clock, and the
// background each moment is drawn on.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/offscreen/offscreen_gl.h"
#include "show/schedule.h"

struct MomentCase {
    uint32_t elapsed;
    int scene;
    float progress;
    bool over;
};

TEST(Schedule, ScenesProgressAndEndFollowTheMarks)
{
    const MomentCase cases[] = {
        {0, -1, 0.0f, false},                     // first frame: nothing drawn
        {1, 0, float(1.0 / 18000.0), false},
        {18000, 0, 1.0f, false},                  // a boundary belongs to the earlier scene
        {18001, 1, float(1.0 / 20000.0), false},
        {38000, 1, 1.0f, false},
        {38001, 2, float(1.0 / 20000.0), false},
        {48000, 2, 0.5f, false},
        {58000, 2, 1.0f, false},                  // still shown
        {58001, 2, float(20001.0 / 20000.0), true},  // drawn, then the show ends before the swap
    };
    for (const MomentCase& c : cases) {
        SCOPED_TRACE(c.elapsed);
        SceneMoment moment = scene_at(c.elapsed);
        EXPECT_EQ(moment.scene, c.scene);
        if (c.scene >= 0) {
            EXPECT_EQ(moment.progress, c.progress);
        }
        EXPECT_EQ(show_is_over(c.elapsed), c.over);
    }
}

TEST(Schedule, BackgroundIsBlackThenBrightensInTheLastScene)
{
    EXPECT_EQ(background_level(scene_at(18000)), 0.0f);
    EXPECT_EQ(background_level(scene_at(38000)), 0.0f);
    EXPECT_EQ(background_level(scene_at(48000)), 0.5f);
    EXPECT_EQ(background_level(scene_at(58000)), 1.0f);
}

TEST(ShowClock, StartsAtTheFirstNonZeroReadingAndWraps)
{
    ShowClock clock;
    EXPECT_EQ(advance_clock(clock, 0), 0u);  // a reading of 0 leaves the show unstarted
    EXPECT_EQ(clock.start, 0u);
    EXPECT_EQ(advance_clock(clock, 0xFFFFFF00u), 0u);
    EXPECT_EQ(advance_clock(clock, 0xFFFFFF00u), 0u);  // same tick: still nothing drawn
    EXPECT_EQ(advance_clock(clock, 0xFFFFFFFFu), 0xFFu);
    EXPECT_EQ(advance_clock(clock, 18000u - 0x100u), 18000u);  // across the wrap of 2^32
    EXPECT_EQ(clock.start, 0xFFFFFF00u);
}

// Each moment drawn on real GL, with no clouds or logo loaded: only the background is left.
TEST(DrawShowAt, ClearsToTheMomentsBackgroundAndSaysWhenTheShowIsOver)
{
    constexpr int width = 32;
    constexpr int height = 18;
    std::string why;
    ASSERT_TRUE(create_offscreen_gl(width, height, why)) << why;
    std::vector<unsigned char> picture;

    // Elapsed 0 draws nothing: what was there stays.
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_FALSE(draw_show_at(0));
    read_picture_rgb(width, height, picture);
    std::vector<unsigned char> red;
    for (int i = 0; i < width * height; ++i)
        red.insert(red.end(), {255, 0, 0});
    EXPECT_EQ(picture, red);

    struct BackgroundCase {
        uint32_t elapsed;
        unsigned char grey;
        bool over;
    };
    const BackgroundCase cases[] = {
        {1, 0, false},
        {38000, 0, false},
        {45000, 89, false},    // p = 0.35
        {58000, 255, false},
        {58001, 255, true},    // p just above 1, clamped to white; the show is over
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(draw_show_at(c.elapsed), c.over);
        read_picture_rgb(width, height, picture);
        EXPECT_EQ(picture, std::vector<unsigned char>(picture.size(), c.grey));
        // The scene's matrix is pushed and popped: the model-view matrix is left as reset.
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
    }
}
