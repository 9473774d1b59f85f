// cloudio/place/camera_clearance.h: how far a scene's camera stays above the ground and from
// the points of its cloud, sampled along its whole way.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "cloudio/place/cloud_pose.h"
#include "cloudio/place/ground_grid.h"
#include "cloudio/place/point_columns.h"
#include "show/plan/show_plan.h"

// A camera nearer a point than this is inside the cloud; a roof skimmed is not (the default
// city's flight passes within 0.1 of its roofs).
constexpr double inside_cloud_distance = 0.05;
// Clearances from points are looked for no farther than this.
constexpr double clearance_reach = 5.0;
// The eye is sampled this often, in milliseconds of show time.
constexpr uint32_t camera_step_ms = 5;

struct CameraSample {
    uint32_t ms;        // show time
    double eye[3];
    double look[3];
};

// Scene k's camera from just after its start to its end (or the show's, if sooner), every
// step_ms.
std::vector<CameraSample> scene_samples(const ShowPlan& show, int k,
                                        uint32_t step_ms = camera_step_ms);

// A stretch of show time, from and to in milliseconds.
struct Stretch {
    uint32_t from, to;
};

struct SceneClearance {
    double above_ground = INFINITY;  // smallest where the cloud has ground, with the show time
    uint32_t above_ground_ms = 0;
    double from_points = 0;      // smallest distance to a point (clearance_reach at most)
    uint32_t from_points_ms = 0;
    std::vector<Stretch> under_ground, inside_cloud;
    size_t samples = 0;  // none for a scene that later scenes cover whole
};

SceneClearance scene_clearance(const std::vector<CameraSample>& samples,
                               const std::vector<HeldPoint>& points,
                               const PointColumns& columns, const GroundGrid& ground,
                               const CloudPose& pose);
