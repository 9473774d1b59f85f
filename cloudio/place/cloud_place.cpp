// cloudio/place/cloud_place.cpp: the scale, turn and height of --place, chosen from the ground
// found under the cameras and the points along their way.
#include "cloudio/place/cloud_place.h"

#include <algorithm>
#include <cmath>

#include "content/city_cloud.h"
#include "content/tower_cloud.h"

// Turns tried when none is given, and how far the city may be lowered below its ground line.
static const double turn_step_degrees = 30;
// Y grows downwards, so lowering adds to the shift. The range starts at the lowest height the
// ground allows, which may already be below the city's line.
static const double most_lowering = 6;
// Coarser samples are enough to choose; the report uses the fine ones.
static const uint32_t choosing_step_ms = 20;
// In the show's units, since the columns are built after the points are scaled.
static const double column_side = 0.25;

// Starts inside out so that the first point sets both ends. With no points the extents come out as
// minus infinity, and the callers' tests for a positive extent fail.
struct Bounds {
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
};

static Bounds kept_bounds(const std::vector<HeldPoint>& points)
{
    Bounds b;
    // Outliers do not affect the middle or the scale, yet they are scaled and posed with the rest.
    for (const HeldPoint& p : points)
        if (!(p.flags & held_outlier)) {
            const double at[3] = {p.x, p.y, p.z};
            for (int i = 0; i < 3; ++i)
                b.low[i] = std::fmin(b.low[i], at[i]), b.high[i] = std::fmax(b.high[i], at[i]);
        }
    return b;
}

static void scale_about(std::vector<HeldPoint>& points, const double middle[3], double scale)
{
    for (HeldPoint& p : points) {
        p.x = float((p.x - middle[0]) * scale);
        p.y = float((p.y - middle[1]) * scale);
        p.z = float((p.z - middle[2]) * scale);
    }
}

static void apply_pose(std::vector<HeldPoint>& points, const CloudPose& pose)
{
    for (HeldPoint& p : points) {
        // Both are copied first because p.x is overwritten before p.z is worked out. A turn of 90
        // degrees takes (1, 0) to (0, 1), the inverse of world_to_cloud.
        double x = p.x, z = p.z;
        p.x = float(x * pose.cos_turn - z * pose.sin_turn);
        p.y = float(p.y + pose.shift_y);
        p.z = float(x * pose.sin_turn + z * pose.cos_turn);
    }
}

// The lowest height for one turn: the flight's ground at the city's ground line, or lower where
// a camera would be under the ground or near a point.
struct HeightChoice {
    double shift = 0, lowering = 0, low_flight_clearance = 0;
    bool clear = false;
};

// The points stay unturned and each camera is carried into their frame instead, so one ground grid
// and one set of columns serve every turn tried.
static HeightChoice choose_height(const std::vector<HeldPoint>& points,
                                  const PointColumns& columns, const GroundGrid& ground,
                                  const std::vector<CameraSample>& flight,
                                  const std::vector<CameraSample>& last, double degrees)
{
    CloudPose pose = cloud_pose(degrees, 0);
    std::vector<double> under_flight;
    double lowest = -INFINITY;
    std::vector<std::pair<double, double>> blocked;
    auto constrain = [&](const CameraSample& s) {
        double at[3];
        world_to_cloud(pose, s.eye, at);
        double g = ground_y(ground, at[0], at[2]);
        // The ground ends up at g + shift and must lie ground_margin below the eye, so shift >=
        // eye + margin - g. With the eye at 1 and g at 0.5 that is at least 0.7.
        if (!std::isnan(g))
            lowest = std::fmax(lowest, s.eye[1] + ground_margin - g);
        return g;
    };
    for (const CameraSample& s : flight)
        if (double g = constrain(s); !std::isnan(g))
            under_flight.push_back(g);
    // The last scene can only push the cloud lower; its ground does not count towards the median
    // below.
    for (const CameraSample& s : last)
        constrain(s);
    // With no flight sample over the grid, the median of the whole grid stands in, and the
    // selection below has an element to pick.
    if (under_flight.empty())
        under_flight.push_back(median_ground_y(ground));
    std::nth_element(under_flight.begin(), under_flight.begin() + long(under_flight.size() / 2),
                     under_flight.end());
    // The shift that brings the median ground under the flight to the city's line. If it is 1 and
    // the cameras need 1.4, the search runs from 1.4 to 7.4.
    double nominal = city_ground_y - under_flight[under_flight.size() / 2];
    double from = std::fmax(nominal, lowest), to = from + most_lowering;
    // Each point near a camera's column forbids the heights that bring it within the margin.
    auto forbid = [&](const CameraSample& s) {
        double at[3];
        world_to_cloud(pose, s.eye, at);
        double ey = s.eye[1];
        // A point at y stands at y + shift, so over all shifts from..to only these heights can
        // come within the margin. The indices refer to points, whose order must not change after
        // the columns are built.
        visit_near(columns, at[0], at[2], point_margin, ey - to - point_margin,
                   ey - from + point_margin, [&](uint32_t k) {
                       double dx = points[k].x - at[0], dz = points[k].z - at[2];
                       double d2 = dx * dx + dz * dz;
                       if (d2 < point_margin * point_margin) {
                           // Half the chord of the margin's sphere at this horizontal distance. At
                           // 0.09 away h is 0.12, so a point at 2 under an eye at 3 forbids shifts
                           // between 0.88 and 1.12.
                           double h = std::sqrt(point_margin * point_margin - d2);
                           blocked.emplace_back(ey - points[k].y - h, ey - points[k].y + h);
                       }
                       return true;
                   });
    };
    for (const CameraSample& s : flight)
        forbid(s);
    for (const CameraSample& s : last)
        forbid(s);
    // Sorting by lower end lets a single pass find the first free height.
    std::sort(blocked.begin(), blocked.end());
    double shift = from;
    // From 1, the ranges (0.9, 1.2), (1.1, 1.3) and (1.5, 1.8) move the shift to 1.2, then 1.3,
    // and the third ends the pass, since later ranges start no lower.
    for (const auto& [a, b] : blocked) {
        if (a >= shift)
            break;
        shift = std::fmax(shift, b);
    }
    HeightChoice choice;
    // When no height in the range is free, the lowest one allowed is still returned, with clear
    // false.
    choice.clear = shift <= to;
    choice.shift = std::fmin(shift, to);
    choice.lowering = choice.shift - nominal;
    // The low half of the flight: how near it comes to a point at that height.
    pose.shift_y = choice.shift;
    // The smallest distance so far caps the next search, so later samples look less far.
    choice.low_flight_clearance = clearance_reach;
    for (size_t i = flight.size() / 2; i < flight.size(); ++i) {
        double at[3];
        world_to_cloud(pose, flight[i].eye, at);
        choice.low_flight_clearance = std::fmin(
            choice.low_flight_clearance,
            nearest_distance(columns, points, at, choice.low_flight_clearance));
    }
    return choice;
}

static bool better(const HeightChoice& a, const HeightChoice& b)
{
    // A clear height wins, then less lowering, then more room. Lowerings of 0.30 and 0.33 count as
    // equal, so clearance decides between them.
    if (a.clear != b.clear)
        return a.clear;
    if (std::fabs(a.lowering - b.lowering) > 0.05)
        return a.lowering < b.lowering;
    return a.low_flight_clearance > b.low_flight_clearance + 1e-6;
}

static bool ground_for(const char* option, const std::vector<HeldPoint>& points,
                       GroundGrid& ground, ScenePlacement& placement, std::string& error)
{
    if (!find_ground(points, ground, error)) {
        // The brackets make a std::string first; two plain character pointers cannot be added.
        error = option + (": " + error);
        return false;
    }
    placement.ground_from = ground_source(ground);
    return true;
}

static bool place_city(std::vector<HeldPoint>& points, const PlaceRequest& request,
                       ScenePlacement& placement, std::string& error)
{
    Bounds b = kept_bounds(points);
    double extent = std::fmax(b.high[0] - b.low[0], b.high[2] - b.low[2]);
    // Written as a negation so that an empty set's minus infinity or a NAN is refused too.
    if (!(extent > 0)) {
        error = "--place city: there is no ground to find: the points have no horizontal extent";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        placement.middle[i] = (b.low[i] + b.high[i]) / 2;
    placement.scale = (request.fit_size > 0 ? request.fit_size : 2 * city_radius) / extent;
    scale_about(points, placement.middle, placement.scale);
    GroundGrid ground;
    if (!ground_for("--place city", points, ground, placement, error))
        return false;
    // Built on scaled, unturned points, which must then stay put until apply_pose.
    PointColumns columns;
    build_columns(points, column_side, columns);
    std::vector<CameraSample> flight = scene_samples(default_show(), 1, choosing_step_ms);
    std::vector<CameraSample> last = scene_samples(default_show(), 2, choosing_step_ms);
    HeightChoice best;
    double best_degrees = request.turn_degrees;
    if (request.turn_given) {
        best = choose_height(points, columns, ground, flight, last, best_degrees);
    } else {
        for (double degrees = 0; degrees < 360; degrees += turn_step_degrees) {
            HeightChoice c = choose_height(points, columns, ground, flight, last, degrees);
            // The first candidate is taken unseen, as best holds only defaults until then.
            if (degrees == 0 || better(c, best))
                best = c, best_degrees = degrees;
        }
        placement.turn_chosen = true;
    }
    placement.turn_degrees = best_degrees;
    placement.shift_y = best.shift;
    placement.clear = best.clear;
    // Shift less lowering is the nominal shift, so the bracket is the median ground under the
    // flight; the rest undoes scale_about.
    placement.ground_y = (city_ground_y - best.shift + best.lowering) / placement.scale +
                         placement.middle[1];
    CloudPose pose = cloud_pose(best_degrees, best.shift);
    for (int k = 1; k <= 2; ++k)
        placement.scenes[k] = scene_clearance(scene_samples(default_show(), k), points, columns, ground, pose);
    placement.first_scene = 1;
    placement.last_scene = 2;
    // Last, because the clearances above read the points together with the unturned columns and
    // grid.
    apply_pose(points, pose);
    return true;
}

static bool place_tower(std::vector<HeldPoint>& points, const PlaceRequest& request,
                        ScenePlacement& placement, std::string& error)
{
    Bounds b = kept_bounds(points);
    if (!(b.high[0] - b.low[0] > 0 || b.high[2] - b.low[2] > 0)) {
        error = "--place tower: there is no ground to find: the points have no horizontal extent";
        return false;
    }
    placement.middle[0] = (b.low[0] + b.high[0]) / 2;
    // The largest Y is the cloud's lowest point, so its foot lands at 0.
    placement.middle[1] = b.high[1];
    placement.middle[2] = (b.low[2] + b.high[2]) / 2;
    double reach = 0;
    for (const HeldPoint& p : points)
        if (!(p.flags & held_outlier))
            reach = std::fmax(reach, std::hypot(p.x - placement.middle[0],
                                                p.z - placement.middle[2]));
    double height = b.high[1] - b.low[1];
    double wanted = request.fit_size > 0 ? request.fit_size : tower_base_y - tower_tip_y;
    // A flat cloud has no height to fit and is scaled by its reach, which the extent test keeps
    // above zero.
    placement.scale = height > 0 ? wanted / height : tower_reach / reach;
    // Width can overrule height: 40 high and wanted 4 gives 0.1, but a reach of 50 would become 5,
    // so the scale drops to 0.05 and the tower stands 2 high.
    if (reach * placement.scale > tower_reach)
        placement.scale = tower_reach / reach;
    scale_about(points, placement.middle, placement.scale);
    GroundGrid ground;
    if (!ground_for("--place tower", points, ground, placement, error))
        return false;
    double under = ground_y(ground, 0, 0);
    placement.ground_y = under / placement.scale + placement.middle[1];
    placement.turn_degrees = request.turn_degrees;
    // The axis is at (0, 0) after scaling and a turn leaves it there, so this height holds for any
    // turn.
    placement.shift_y = tower_base_y - under;
    CloudPose pose = cloud_pose(placement.turn_degrees, placement.shift_y);
    PointColumns columns;
    build_columns(points, column_side, columns);
    placement.scenes[0] = scene_clearance(scene_samples(default_show(), 0), points, columns, ground, pose);
    // No other height is tried here; clear only reports what the fine samples found.
    placement.clear = placement.scenes[0].inside_cloud.empty() &&
                      placement.scenes[0].under_ground.empty();
    placement.first_scene = placement.last_scene = 0;
    apply_pose(points, pose);
    return true;
}

bool place_points(std::vector<HeldPoint>& points, const PlaceRequest& request,
                  ScenePlacement& placement, std::string& error)
{
    // Clears what an earlier call left, since the placers set only some of the fields.
    placement = ScenePlacement{};
    if (request.target == PlaceTarget::tower)
        return place_tower(points, request, placement, error);
    return place_city(points, request, placement, error);
}
