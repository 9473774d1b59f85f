// show/scene_paths.cpp: the three scenes' camera paths and fades, pure arithmetic with no GL.
#include "show/scene_view.h"

#include <cmath>

// Works out the eye, target, up vector and cloud opacity of a scene from its progress p alone,
// keeping no state. scene_view picks the path, and a scene number other than 0 or 1 gets the last
// one.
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
    // Fast at first, then slowing: p = 0.5 already gives q = 0.75.
    float q = float(1.0 - (1.0 - p) * (1.0 - p));
    double a = -1.8 * q;
    double r = 10.0 * q;
    // The fade constants are single-precision values; the comparison is against the double 0.9.
    float alpha = 0.5f;
    // Over the last tenth the cloud fades out: p = 0.95 gives about 0.25 and p = 1 gives 0.
    if (p >= 0.9)
        alpha = float(0.5 * (1.0 - (double(p) - double(0.9f)) / double(1.0f - 0.9f)));
    return SceneView{{r * std::sin(a), q + 0.5, r * std::cos(a)},
                     {0.0, 1.5 * q - 0.5, 0.0},
                     {0.0, -1.0, 0.0},
                     alpha};
}

static SceneView city_into_white_view(float p)
{
    // The opacity below passes zero near p = 0.83, and draw_cloud draws nothing for the negative
    // values after that.
    double height = 1.0 - p;
    return SceneView{{10.0, height, -2.0},
                     {0.0, height, 0.0},
                     {0.0, -1.0, 0.0},
                     float(0.5 * (1.0 - double(1.2f) * p))};
}

SceneView scene_view(int k, float p)
{
    switch (k) {
    case 0: return tower_view(p);
    case 1: return city_flight_view(p);
    default: return city_into_white_view(p);
    }
}

bool scene_shows_tower(int k)
{
    return k == 0;
}
