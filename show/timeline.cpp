// show/timeline.cpp: the clock and the choice of scene and progress for a moment, with no GL.
#include "show/schedule.h"

uint32_t advance_clock(ShowClock& clock, uint32_t now)
{
    if (clock.start == 0)
        clock.start = now;
    return now - clock.start;
}

SceneMoment scene_at(uint32_t elapsed)
{
    for (int k = 2; k >= 0; --k) {
        uint32_t begin = scene_table.marks[k];
        if (elapsed > begin) {
            double length = double(scene_table.marks[k + 1] - begin);
            return SceneMoment{k, float(double(elapsed - begin) / length)};
        }
    }
    return SceneMoment{-1, 0.0f};
}

float background_level(SceneMoment moment)
{
    return moment.scene == 2 ? moment.progress : 0.0f;
}

bool show_is_over(uint32_t elapsed)
{
    return elapsed > show_length_ms;
}
