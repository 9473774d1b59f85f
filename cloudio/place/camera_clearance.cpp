// cloudio/place/camera_clearance.cpp: the eye's way from the show's own scene arithmetic, and
// its clearances at each sample.
#include "cloudio/place/camera_clearance.h"

#include <algorithm>
#include <cmath>

#include "show/schedule.h"
#include "show/scene_view.h"

std::vector<CameraSample> scene_samples(const ShowPlan& show, int k, uint32_t step_ms)
{
    std::vector<CameraSample> samples;
    const ShowScene& scene = show.scenes[size_t(k)];
    const uint32_t begin = uint32_t(std::floor(scene.from_ms));
    const uint32_t end = uint32_t(std::floor(std::fmin(scene.to_ms, show.length_ms)));
    if (end <= begin)
        return samples;
    for (uint32_t ms = begin + 1;; ms += step_ms) {
        if (ms > end)
            ms = end;
        SceneMoment moment = show_moment(show, ms);
        // Where a later scene covers this one, that one plays.
        if (moment.scene == k) {
            SceneView view = show_view(show, moment);
            samples.push_back(CameraSample{ms, {view.eye[0], view.eye[1], view.eye[2]},
                                           {view.centre[0], view.centre[1], view.centre[2]}});
        }
        if (ms == end)
            break;
    }
    return samples;
}

static double squared_distance(const double a[3], const double b[3])
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
           (a[2] - b[2]) * (a[2] - b[2]);
}

// Adds the sample's time to the stretches, starting a new one after a gap.
static void extend(std::vector<Stretch>& stretches, uint32_t ms, uint32_t step)
{
    if (!stretches.empty() && ms - stretches.back().to <= step)
        stretches.back().to = ms;
    else
        stretches.push_back(Stretch{ms, ms});
}

SceneClearance scene_clearance(const std::vector<CameraSample>& samples,
                               const std::vector<HeldPoint>& points,
                               const PointColumns& columns, const GroundGrid& ground,
                               const CloudPose& pose)
{
    SceneClearance c;
    c.samples = samples.size();
    uint32_t step = samples.size() > 1 ? samples[1].ms - samples[0].ms : 1;
    double last_near = clearance_reach;
    for (size_t i = 0; i < samples.size(); ++i) {
        double at[3];
        world_to_cloud(pose, samples[i].eye, at);
        double above = ground_y(ground, at[0], at[2]) - at[1];
        // The last sample's nearest point is at most the way moved farther off, which bounds
        // the search.
        double cap = clearance_reach;
        if (i > 0) {
            double moved = std::sqrt(squared_distance(samples[i].eye, samples[i - 1].eye));
            cap = std::fmin(cap, last_near + moved + 1e-9);
        }
        double near = nearest_distance(columns, points, at, cap);
        last_near = near;
        if (above < c.above_ground)
            c.above_ground = above, c.above_ground_ms = samples[i].ms;
        if (i == 0 || near < c.from_points)
            c.from_points = near, c.from_points_ms = samples[i].ms;
        if (above < 0)
            extend(c.under_ground, samples[i].ms, step);
        if (near < inside_cloud_distance)
            extend(c.inside_cloud, samples[i].ms, step);
    }
    return c;
}
