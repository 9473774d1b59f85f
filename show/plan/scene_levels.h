// show/plan/scene_levels.h: a level over show time (a scene's opacity or background), and a
// keyed camera's eye and look-at point between its keys.
#pragma once

#include <cstdint>
#include <vector>

#include "show/plan/show_plan.h"

// The curve's level at elapsed ms, rounded to single precision: linear between its points,
// held before the first and after the last. The curve has at least one point.
float level_at(const LevelCurve& curve, uint32_t elapsed);

// Where a keyed camera stands, looks and has its up at a time (ms, double).
struct KeyedPose {
    double eye[3], look[3], up[3];
};

// Between two keys the eye and the look-at point each follow the centripetal Catmull-Rom curve
// (alpha 0.5, Barry-Goldman form) of the four keys around the segment, with mirrored neighbours
// at the ends; its parameter is linear in time. Held before the first key and after the last;
// up is the segment's first key's. keys is not empty.
KeyedPose keyed_pose(const std::vector<CameraKey>& keys, double at_ms);

// One point of the centripetal Catmull-Rom segment from p1 to p2 (p0 and p3 its neighbours), at s
// from 0 (p1) to 1 (p2). Equal p1 and p2 hold still.
void centripetal_point(const double p0[3], const double p1[3], const double p2[3],
                       const double p3[3], double s, double out[3]);
