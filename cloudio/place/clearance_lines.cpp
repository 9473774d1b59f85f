// cloudio/place/clearance_lines.cpp: scene names, show times in seconds, and the stretches.
#include "cloudio/place/clearance_lines.h"

#include <cmath>
#include <cstdio>

#include "show/schedule.h"

// Puts one scene's clearances into words: a summary of the two smallest distances, and a warning
// for each stretch under the ground or inside the cloud. Both open with the same title, made from
// the scene's name and its start and end marks. The scene number indexes three names, so it must
// be 0, 1 or 2.
static const char* const scene_names[3] = {"the tower", "the flight over the city",
                                           "the city into white"};

static std::string scene_title(int scene)
{
    char text[120];
    std::snprintf(text, sizeof text, "scene %d (%s, %g-%g s)", scene, scene_names[scene],
                  scene_table.marks[scene] / 1000.0, scene_table.marks[scene + 1] / 1000.0);
    return text;
}

std::string clearance_line(int scene, const SceneClearance& c)
{
    char text[300];
    char points[80];
    // The search stops at clearance_reach, so a value that large is a limit and not a measured
    // distance.
    if (c.from_points >= clearance_reach)
        std::snprintf(points, sizeof points, "no point within %g", clearance_reach);
    else
        std::snprintf(points, sizeof points, "from a point %.3f at least (%.2f s)",
                      c.from_points, c.from_points_ms / 1000.0);
    char ground[80] = "never over the cloud's ground";
    // above_ground is still infinite when no sample had known ground under it; the default text
    // then stands.
    if (std::isfinite(c.above_ground))
        std::snprintf(ground, sizeof ground, "above the ground %.3f at least (%.2f s)",
                      c.above_ground, c.above_ground_ms / 1000.0);
    std::snprintf(text, sizeof text, "%s: camera %s, %s", scene_title(scene).c_str(), ground,
                  points);
    return text;
}

std::vector<std::string> clearance_warnings(int scene, const SceneClearance& c)
{
    std::vector<std::string> lines;
    char text[300];
    for (const Stretch& s : c.under_ground) {
        // A stretch of a single sample has equal ends, so both times print the same.
        std::snprintf(text, sizeof text, "warning: %s: the camera is under the ground from "
                      "%.2f s to %.2f s", scene_title(scene).c_str(), s.from / 1000.0,
                      s.to / 1000.0);
        lines.push_back(text);
    }
    for (const Stretch& s : c.inside_cloud) {
        std::snprintf(text, sizeof text, "warning: %s: the camera is inside the cloud (nearer "
                      "a point than %g) from %.2f s to %.2f s", scene_title(scene).c_str(),
                      inside_cloud_distance, s.from / 1000.0, s.to / 1000.0);
        lines.push_back(text);
    }
    return lines;
}
