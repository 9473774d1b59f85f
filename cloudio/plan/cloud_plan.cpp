// cloudio/plan/cloud_plan.cpp: loading the two clouds, finding their ground, and checking each
// scene's camera against the cloud it looks at.
#include "cloudio/plan/cloud_plan.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "assets/cloud_file.h"
#include "cloudio/place/clearance_lines.h"
#include "cloudio/plan/plan_picture.h"
#include "show/scene_view.h"

// Loads the tower and city clouds, measures each scene's camera way against the cloud it shows,
// and hands the results to the picture. For each cloud plan_show prepares the ground and the
// column index before scene_clearance uses them. Samples and clearances are stored by scene number
// in arrays that outlive that loop, because the picture's panels only point at them. A cloud that
// fails to load ends the run before any line is written.
static const double column_side = 0.25;

static bool load_points(const std::string& path, std::vector<HeldPoint>& points,
                        std::string& error)
{
    // Read here rather than with the show's load_file, which reports to the debug output.
    std::ifstream file(path, std::ios::binary);
    ByteBuffer bytes;
    if (file)
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    if (!is_valid_cloud(bytes)) {
        error = path + ": not a valid cloud file (korvan-cloud info tells why)";
        return false;
    }
    PointCloud cloud = bind_cloud(bytes);
    points.reserve(cloud.count);
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint p = cloud_point(cloud, i);
        // Points with a NaN or infinite coordinate are dropped, since build_columns converts
        // scaled coordinates to int, which is undefined for them. The result can therefore be
        // shorter than cloud.count.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            points.push_back(HeldPoint{p.x, p.y, p.z, p.red, p.green, p.blue, 0});
    }
    return true;
}

// Without a ground the camera counts as above it everywhere.
static GroundGrid ground_or_none(const std::vector<HeldPoint>& points, const std::string& name,
                                 std::vector<std::string>& lines)
{
    GroundGrid ground;
    std::string why;
    if (find_ground(points, ground, why))
        return ground;
    // This note goes into lines but is not part of the warnings count.
    lines.push_back(name + ": " + why + "; the cameras are taken to be above it");
    ground = GroundGrid{};
    // Y grows downwards, so a single cell at INFINITY puts the ground endlessly far below the
    // eyes.
    ground.nx = ground.nz = 1;
    ground.y = {INFINITY};
    return ground;
}

bool plan_show(const std::string& dir, const std::string& picture_path,
               std::vector<std::string>& lines, int& warnings, std::string& error)
{
    lines.clear();
    warnings = 0;
    // An empty dir leaves the bare file names, while "shows" becomes "shows/".
    std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    const char* names[2] = {"tower.bin", "tokyo.bin"};
    std::vector<HeldPoint> clouds[2];
    for (int c = 0; c < 2; ++c)
        if (!load_points(folder + names[c], clouds[c], error))
            return false;
    std::vector<CameraSample> ways[3];
    SceneClearance clearances[3];
    for (int c = 0; c < 2; ++c) {
        GroundGrid ground = ground_or_none(clouds[c], folder + names[c], lines);
        PointColumns columns;
        build_columns(clouds[c], column_side, columns);
        for (int k = 0; k < 3; ++k) {
            // Cloud 0 is the tower, so it takes the scenes that show the tower and cloud 1 takes
            // the rest.
            if (scene_shows_tower(k) != (c == 0))
                continue;
            ways[k] = scene_samples(k);
            clearances[k] = scene_clearance(ways[k], clouds[c], columns, ground, CloudPose{});
        }
    }
    std::vector<std::string> warned;
    for (int k = 0; k < 3; ++k) {
        lines.push_back(clearance_line(k, clearances[k]));
        for (const std::string& w : clearance_warnings(k, clearances[k]))
            warned.push_back(w);
    }
    // Set before the picture is written, so lines and warnings are filled even when that last step
    // fails.
    warnings = int(warned.size());
    lines.insert(lines.end(), warned.begin(), warned.end());
    std::vector<PlanPanel> panels(2);
    // The panels run city then tower, the reverse of names, hence 1 - c.
    for (int c = 0; c < 2; ++c)
        panels[c].points = &clouds[1 - c];
    panels[0].name = "city";
    panels[1].name = "tower";
    for (int k = 0; k < 3; ++k) {
        PlanPanel& panel = panels[scene_shows_tower(k) ? 1 : 0];
        panel.ways.push_back(&ways[k]);
        panel.clearances.push_back(&clearances[k]);
    }
    return write_plan_picture(picture_path, panels, error);
}
