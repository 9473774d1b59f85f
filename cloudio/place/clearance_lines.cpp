// cloudio/place/clearance_lines.cpp: scene names, show times in seconds, and the stretches.
#include "cloudio/place/clearance_lines.h"

#include <cmath>
#include <cstdio>

// What a scene shows, by its camera: "the tower", or "keys over harbour.bin".
static std::string scene_name(const ShowPlan& show, const ShowScene& scene)
{
    // A default scene takes its name from its cloud, so scene.cloud must be a valid index into
    // show.clouds; the three named cameras never read it.
    switch (scene.camera) {
    case SceneCamera::tower_orbit: return "the tower";
    case SceneCamera::city_flight: return "the flight over the city";
    case SceneCamera::city_into_white: return "the city into white";
    default: return "keys over " + show.clouds[size_t(scene.cloud)];
    }
}

static std::string scene_title(const ShowPlan& show, int scene)
{
    const ShowScene& s = show.scenes[size_t(scene)];
    char text[400];
    // snprintf cuts a long cloud name to fit the buffer and still ends the text. Times are held in
    // milliseconds, so 18000 prints as 18.
    std::snprintf(text, sizeof text, "scene %d (%s, %g-%g s)", scene, scene_name(show, s).c_str(),
                  s.from_ms / 1000.0, s.to_ms / 1000.0);
    return text;
}

std::string clearance_line(const ShowPlan& show, int scene, const SceneClearance& c)
{
    // Without samples from_points keeps its default 0, which would read as a camera touching a
    // point, so this case returns first.
    if (c.samples == 0)
        return scene_title(show, scene) + ": never on screen (later scenes cover it)";
    char text[600];
    char points[80];
    // The search is capped at clearance_reach, so a value that large is a limit and not a measured
    // distance.
    if (c.from_points >= clearance_reach)
        std::snprintf(points, sizeof points, "no point within %g", clearance_reach);
    else
        std::snprintf(points, sizeof points, "from a point %.3f at least (%.2f s)",
                      c.from_points, c.from_points_ms / 1000.0);
    // above_ground stays infinite when ground_y gave NAN at each sample, since NAN compares less
    // than nothing; this text then stands.
    char ground[80] = "never over the cloud's ground";
    if (std::isfinite(c.above_ground))
        std::snprintf(ground, sizeof ground, "above the ground %.3f at least (%.2f s)",
                      c.above_ground, c.above_ground_ms / 1000.0);
    std::snprintf(text, sizeof text, "%s: camera %s, %s", scene_title(show, scene).c_str(), ground,
                  points);
    return text;
}

std::vector<std::string> clearance_warnings(const ShowPlan& show, int scene,
                                            const SceneClearance& c)
{
    std::vector<std::string> lines;
    char text[600];
    // A stretch of a single sample has equal ends and prints the same time twice.
    for (const Stretch& s : c.under_ground) {
        std::snprintf(text, sizeof text, "warning: %s: the camera is under the ground from "
                      "%.2f s to %.2f s", scene_title(show, scene).c_str(), s.from / 1000.0,
                      s.to / 1000.0);
        lines.push_back(text);
    }
    // These follow all the ground warnings, so the lines as a whole need not be in time order.
    for (const Stretch& s : c.inside_cloud) {
        std::snprintf(text, sizeof text, "warning: %s: the camera is inside the cloud (nearer "
                      "a point than %g) from %.2f s to %.2f s", scene_title(show, scene).c_str(),
                      inside_cloud_distance, s.from / 1000.0, s.to / 1000.0);
        lines.push_back(text);
    }
    return lines;
}
