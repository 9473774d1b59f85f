// cloudio/plan/cloud_plan.cpp: the folder's show and the clouds its scenes draw, their ground
// found, and each scene's camera checked against the cloud it looks at.
#include "cloudio/plan/cloud_plan.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "assets/cloud_file.h"
#include "cloudio/place/clearance_lines.h"
#include "cloudio/plan/plan_picture.h"
#include "show/plan/show_json.h"
#include "show/plan/show_reading.h"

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

// The show the folder's show.json gives, or the built-in one (with the fault on standard error,
// as the show reports it on its debug output).
static ShowPlan folder_show(const std::string& folder)
{
    ShowPlan show = default_show();
    std::ifstream file(folder + show_file_name, std::ios::binary);
    if (!file)
        return show;
    std::string bytes;
    // No more than a show file may hold is read; one larger is refused for its size.
    bytes.resize(show_file_bytes + 1);
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    std::string why = bytes.size() > show_file_bytes ? "more than a show file may hold" : "";
    if (why.empty() && read_show(bytes.data(), bytes.size(), show, why))
        return show;
    std::fprintf(stderr, "%s%s: %s; the default show plays\n", folder.c_str(), show_file_name,
                 why.c_str());
    return default_show();
}

// The clouds in the order of their panels: the city, the tower, then the others as the show
// names them.
static std::vector<int> panel_order(const ShowPlan& show)
{
    std::vector<int> order = {city_cloud_index, tower_cloud_index};
    for (size_t c = 2; c < show.clouds.size(); ++c)
        order.push_back(int(c));
    return order;
}

static std::string panel_name(const ShowPlan& show, int cloud)
{
    if (cloud == city_cloud_index)
        return "city";
    if (cloud == tower_cloud_index)
        return "tower";
    std::string name = show.clouds[size_t(cloud)];
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0)
        name.resize(name.size() - 4);
    return name;
}

bool plan_show(const std::string& dir, const std::string& picture_path,
               std::vector<std::string>& lines, int& warnings, std::string& error)
{
    lines.clear();
    warnings = 0;
    std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    const ShowPlan show = folder_show(folder);
    const size_t scenes = show.scenes.size();
    std::vector<std::vector<CameraSample>> ways(scenes);
    std::vector<SceneClearance> clearances(scenes);
    // Each cloud some scene draws, read once, in the order of the show's list.
    std::vector<std::vector<HeldPoint>> clouds(show.clouds.size());
    std::vector<bool> drawn(show.clouds.size(), false);
    for (const ShowScene& scene : show.scenes)
        drawn[size_t(scene.cloud)] = true;
    for (size_t c = 0; c < show.clouds.size(); ++c)
        if (drawn[c] && !load_points(folder + show.clouds[c], clouds[c], error))
            return false;
    for (size_t c = 0; c < show.clouds.size(); ++c) {
        if (!drawn[c])
            continue;
        GroundGrid ground = ground_or_none(clouds[c], folder + show.clouds[c], lines);
        PointColumns columns;
        build_columns(clouds[c], column_side, columns);
        for (size_t k = 0; k < scenes; ++k) {
            if (show.scenes[k].cloud != int(c))
                continue;
            ways[k] = scene_samples(show, int(k));
            clearances[k] = scene_clearance(ways[k], clouds[c], columns, ground, CloudPose{});
        }
    }
    std::vector<PlanPanel> panels;
    for (int c : panel_order(show)) {
        if (!drawn[size_t(c)])
            continue;
        PlanPanel panel;
        panel.name = panel_name(show, c);
        panel.points = &clouds[size_t(c)];
        for (size_t k = 0; k < scenes; ++k) {
            if (show.scenes[k].cloud == c) {
                panel.ways.push_back(&ways[k]);
                panel.clearances.push_back(&clearances[k]);
            }
        }
        panels.push_back(std::move(panel));
    }
    std::vector<std::string> warned;
    for (size_t k = 0; k < scenes; ++k) {
        lines.push_back(clearance_line(show, int(k), clearances[k]));
        for (const std::string& w : clearance_warnings(show, int(k), clearances[k]))
            warned.push_back(w);
    }
    warnings = int(warned.size());
    lines.insert(lines.end(), warned.begin(), warned.end());
    return write_plan_picture(picture_path, panels, error);
}
