// show/timeline.cpp: the clock and the choice of scene and progress for a moment, with no GL.
#include "show/schedule.h"

#include <cmath>

#include "show/plan/scene_levels.h"

uint32_t advance_clock(ShowClock& clock, uint32_t now)
{
    if (clock.start == 0)
        clock.start = now;
    return now - clock.start;
}

// Where marks are whole milliseconds the differences are exact, so that the progress is the
// quotient of the two unsigned differences, as the fixed schedule computes it.
static SceneMoment moment_in(const ShowScene& scene, int index, uint32_t elapsed)
{
    const double at = double(elapsed);
    return SceneMoment{index, float((at - scene.from_ms) / (scene.to_ms - scene.from_ms)), elapsed};
}

SceneMoment show_moment(const ShowPlan& show, uint32_t elapsed)
{
    const double at = double(elapsed);
    // Where scenes overlap the later one wins.
    for (size_t i = show.scenes.size(); i-- > 0;) {
        const ShowScene& scene = show.scenes[i];
        if (at > scene.from_ms && at <= scene.to_ms)
            return moment_in(scene, int(i), elapsed);
    }
    if (show.last_scene_runs_on && !show.scenes.empty() && at > show.scenes.back().to_ms)
        return moment_in(show.scenes.back(), int(show.scenes.size() - 1), elapsed);
    return SceneMoment{-1, 0.0f, elapsed};
}

SceneMoment scene_at(uint32_t elapsed)
{
    return show_moment(active_show(), elapsed);
}

bool moment_is_drawn(SceneMoment moment)
{
    return moment.elapsed != 0;
}

float show_background(const ShowPlan& show, SceneMoment moment)
{
    if (moment.scene < 0)
        return 0.0f;
    const ShowScene& scene = show.scenes[size_t(moment.scene)];
    if (!scene.background.empty())
        return level_at(scene.background, moment.elapsed);
    return scene.camera == SceneCamera::city_into_white ? moment.progress : 0.0f;
}

float background_level(SceneMoment moment)
{
    return show_background(active_show(), moment);
}

bool show_is_over(uint32_t elapsed)
{
    return double(elapsed) > active_show().length_ms;
}

uint32_t show_length_ms()
{
    return uint32_t(std::ceil(active_show().length_ms));
}
