// show/scene_paths.cpp: the scenes' camera paths and fades, pure arithmetic with no GL.
#include "show/scene_view.h"

#include <cmath>

#include "show/plan/scene_levels.h"

// Computes eye, target, up vector and cloud opacity for a scene moment. Built-in cameras depend on
// progress p alone, while keyed ones take their pose from the scene's keys at the elapsed
// milliseconds. A scene's own opacity levels, where it has them, then replace the camera's fade.
static SceneView tower_view(float p)
{
    double a = 1.1 * p;
    return SceneView{{-3.0 * std::cos(a), 1.0, -3.0 * std::sin(a)},
                     {0.0, 1.75, 2.0},
                     {0.0, -1.0, 1.0},
                     float(0.75 * p)};
}

static SceneView city_flight_view(float p)
{
    // Eases out: p = 0.5 already gives q = 0.75, so turn, distance and height change fastest at
    // the start.
    float q = float(1.0 - (1.0 - p) * (1.0 - p));
    double a = -1.8 * q;
    double r = 10.0 * q;
    // The fade constants are single-precision values; the comparison is against the double 0.9.
    float alpha = 0.5f;
    // Opacity holds at 0.5 before this, then falls linearly: about 0.25 at p = 0.95 and 0 at p =
    // 1.
    if (p >= 0.9)
        alpha = float(0.5 * (1.0 - (double(p) - double(0.9f)) / double(1.0f - 0.9f)));
    return SceneView{{r * std::sin(a), q + 0.5, r * std::cos(a)},
                     {0.0, 1.5 * q - 0.5, 0.0},
                     {0.0, -1.0, 0.0},
                     alpha};
}

static SceneView city_into_white_view(float p)
{
    // Eye and target share this height, so the gaze stays level while both sink from 1 to 0.
    double height = 1.0 - p;
    return SceneView{{10.0, height, -2.0},
                     {0.0, height, 0.0},
                     {0.0, -1.0, 0.0},
                     float(0.5 * (1.0 - double(1.2f) * p))};
}

SceneView named_view(SceneCamera camera, float p)
{
    switch (camera) {
    case SceneCamera::tower_orbit: return tower_view(p);
    case SceneCamera::city_flight: return city_flight_view(p);
    default: return city_into_white_view(p);
    }
}

// A keyed scene's cloud is drawn at half opacity unless its file says otherwise.
static constexpr float keyed_opacity = 0.5f;

SceneView show_view(const ShowPlan& show, SceneMoment moment)
{
    // The moment must be in a scene: -1 would turn into a huge index, which draw_show_at rules out
    // beforehand.
    const ShowScene& scene = show.scenes[size_t(moment.scene)];
    SceneView view;
    if (scene.camera == SceneCamera::keyed) {
        KeyedPose pose = keyed_pose(scene.keys, double(moment.elapsed));
        view = SceneView{{pose.eye[0], pose.eye[1], pose.eye[2]},
                         {pose.look[0], pose.look[1], pose.look[2]},
                         {pose.up[0], pose.up[1], pose.up[2]},
                         keyed_opacity};
    } else {
        view = named_view(scene.camera, moment.progress);
    }
    if (!scene.opacity.empty())
        view.cloud_alpha = level_at(scene.opacity, moment.elapsed);
    return view;
}

SceneView scene_view(SceneMoment moment)
{
    return show_view(active_show(), moment);
}
