// tests/schedule_test.cpp: which scene and progress each moment gets, and the wrapping clock.
#include <gtest/gtest.h>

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
