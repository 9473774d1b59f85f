// content/city_cloud.cpp: lays out the default city block by block, with streets, traffic,
// a river and a few landmarks, keeping the first scene's flight path clear.
#include "content/city_cloud.h"

#include <algorithm>
#include <cmath>

#include "content/point_shapes.h"

static const double block_pitch = 0.9;
static const double street_width = 0.16;
static const double floor_height = 0.026;
static const double window_spacing = 0.024;

static const Colour sodium = {1.0, 0.62, 0.25};
static const Colour headlight = {1.0, 0.95, 0.85};
static const Colour taillight = {1.0, 0.1, 0.05};
static const Colour aircraft_red = {1.0, 0.05, 0.03};
static const Colour facade_dark = {0.05, 0.06, 0.09};
static const Colour facade_edge = {0.3, 0.34, 0.42};

static const Colour window_colours[] = {
    {1.0, 0.86, 0.6},   // warm tungsten
    {0.85, 0.93, 1.0},  // cool office light
    {1.0, 0.95, 0.8},   // daylight white
    {0.55, 0.95, 1.0},  // a cyan sign glow
    {1.0, 0.55, 0.8},   // neon pink
};

// The flight of the first city scene: the eye spirals out from the middle, low over the roofs.
static Vec3 flight_eye(double q)
{
    double a = -1.8 * q, r = 10.0 * q;
    return {r * fixed_sin(a), q + 0.5, r * fixed_cos(a)};
}

// The river: its middle line z(x) and its half-width.
static const double river_half_width = 0.45;
static double river_z(double x) { return -6.2 + 0.9 * fixed_sin(0.33 * x + 0.6); }

static bool in_river(double x, double z, double margin)
{
    return std::fabs(z - river_z(x)) < river_half_width + margin;
}

static double horizontal_distance(double x, double z) { return std::sqrt(x * x + z * z); }

// The highest a building at (x, z) of half-size w may rise (its top's Y) without standing in
// the flight path: where the path passes over it, roofs stay below the eye.
static double flight_ceiling(double x, double z, double w)
{
    double ceiling = -100.0;
    for (int i = 0; i <= 400; ++i) {
        double q = i / 400.0;
        Vec3 eye = flight_eye(q);
        double dx = std::max(std::fabs(x - eye.x) - w, 0.0);
        double dz = std::max(std::fabs(z - eye.z) - w, 0.0);
        if (dx * dx + dz * dz < 0.35 * 0.35)
            ceiling = std::max(ceiling, eye.y + 0.18);
    }
    return ceiling;
}

struct Building {
    double x, z;          // centre of the footprint
    double half_x, half_z;
    double top_y;         // Y of the roof; the base is on the ground
    int palette;
    double lit_share;     // how many windows are lit
};

static void add_face(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 corner,
                     Vec3 along, double width, double bottom_y, double top_y,
                     const Building& b)
{
    int columns = std::max(1, int(width / window_spacing));
    int floors = std::max(1, int((bottom_y - top_y) / floor_height));
    Colour light = window_colours[b.palette];
    for (int f = 0; f < floors; ++f) {
        double y = bottom_y - (f + 0.5) * (bottom_y - top_y) / floors;
        // Whole floors tend to be lit or dark together, like offices after hours.
        double floor_share = b.lit_share * (next_unit(random) < 0.7 ? 1.3 : 0.25);
        for (int c = 0; c < columns; ++c) {
            Vec3 at = corner + along * ((c + 0.5) * width / columns);
            at.y = y;
            if (next_unit(random) < floor_share) {
                double shade = 0.55 + 0.45 * next_unit(random);
                add_point(points, at, light * shade);
            } else if (next_unit(random) < 0.5) {
                add_point(points, at, facade_dark * (0.6 + 0.8 * next_unit(random)));
            }
        }
    }
}

static void add_building(std::vector<CloudPoint>& points, ContentRandom& random,
                         const Building& b, double bottom_y)
{
    const double sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    for (int side = 0; side < 4; ++side) {
        int next = (side + 1) % 4;
        Vec3 a = {b.x + sx[side] * b.half_x, bottom_y, b.z + sz[side] * b.half_z};
        Vec3 c = {b.x + sx[next] * b.half_x, bottom_y, b.z + sz[next] * b.half_z};
        Vec3 d = c - a;
        double width = std::sqrt(d.x * d.x + d.z * d.z);
        add_face(points, random, a, d * (1.0 / width), width, bottom_y, b.top_y, b);
        // The vertical edges and the roof line catch a little light.
        add_bar(points, random, a, {a.x, b.top_y, a.z}, 0.012, 0.002, facade_edge, 0.5);
        add_bar(points, random, {a.x, b.top_y, a.z}, {c.x, b.top_y, c.z}, 0.01, 0.002,
                facade_edge * 1.3, 0.4);
    }
    // Tall buildings carry a red aircraft light.
    if (b.top_y < 0.2)
        add_glow(points, random, {b.x, b.top_y - 0.015, b.z}, 0.008, 40, aircraft_red);
}

// A tower that steps in once or twice on its way up.
static void add_stepped_building(std::vector<CloudPoint>& points, ContentRandom& random,
                                 Building b)
{
    double height = city_ground_y - b.top_y;
    int tiers = height > 1.2 ? 1 + int(next_below(random, 3)) : 1;
    double bottom = city_ground_y;
    double final_top = b.top_y;
    for (int t = 0; t < tiers; ++t) {
        Building tier = b;
        tier.top_y = t + 1 == tiers ? final_top : bottom - height * next_range(random, 0.4, 0.6);
        add_building(points, random, tier, bottom);
        height = tier.top_y - final_top;
        bottom = tier.top_y;
        b.half_x *= 0.72;
        b.half_z *= 0.72;
    }
}

// How tall the city grows at a distance from the middle: a downtown, then low outskirts.
static double typical_height(double distance)
{
    double core = std::exp(-distance * distance / 10.0);
    return 0.25 + 2.3 * core + 0.35 * std::exp(-(distance - 6.5) * (distance - 6.5) / 2.0);
}

static void add_park(std::vector<CloudPoint>& points, ContentRandom& random, double x0,
                     double z0, double size)
{
    for (int i = 0; i < 900; ++i) {
        // The shade first, then the place: spelt out, as compilers order a call's arguments
        // differently.
        double shade = 0.6 + 0.4 * next_unit(random);
        double x = x0 + next_unit(random) * size;
        double z = z0 + next_unit(random) * size;
        add_point(points, {x, city_ground_y - 0.003, z}, Colour{0.05, 0.14, 0.07} * shade);
    }
    // Trees: small dark-green crowns with a lamp here and there.
    for (int t = 0; t < 14; ++t) {
        Vec3 at = {x0 + next_range(random, 0.05, size - 0.05), city_ground_y - 0.04,
                   z0 + next_range(random, 0.05, size - 0.05)};
        add_glow(points, random, at, 0.03, 60, Colour{0.08, 0.25, 0.1});
        if (t % 4 == 0)
            add_glow(points, random, at + Vec3{0.04, 0.035, 0}, 0.004, 8, sodium);
    }
}

static void add_block(std::vector<CloudPoint>& points, ContentRandom& random, double cx,
                      double cz)
{
    double size = block_pitch - street_width;
    double x0 = cx - size / 2, z0 = cz - size / 2;
    double distance = horizontal_distance(cx, cz);
    if (next_unit(random) < 0.06 && distance > 2.0) {
        add_park(points, random, x0, z0, size);
        return;
    }
    // One, two or four lots, each with a small setback.
    int split = int(next_below(random, 3));
    int lots_x = split == 0 ? 1 : 2, lots_z = split == 2 ? 2 : 1;
    if (split == 1 && next_unit(random) < 0.5)
        std::swap(lots_x, lots_z);
    for (int i = 0; i < lots_x; ++i)
        for (int j = 0; j < lots_z; ++j) {
            double lot_x = size / lots_x, lot_z = size / lots_z;
            Building b;
            b.x = x0 + (i + 0.5) * lot_x;
            b.z = z0 + (j + 0.5) * lot_z;
            b.half_x = lot_x / 2 - next_range(random, 0.02, 0.08);
            b.half_z = lot_z / 2 - next_range(random, 0.02, 0.08);
            double d = horizontal_distance(b.x, b.z);
            double height = typical_height(d) * next_range(random, 0.35, 1.3);
            if (next_unit(random) < 0.04)
                height *= 1.8;  // now and then a tower well above its neighbours
            height = std::min(height, 3.6);
            b.top_y = city_ground_y - height;
            b.top_y = std::max(b.top_y, flight_ceiling(b.x, b.z, std::max(b.half_x, b.half_z)));
            if (b.top_y > city_ground_y - 0.06)
                b.top_y = city_ground_y - 0.06;
            b.palette = int(next_below(random, 10));
            b.palette = b.palette < 4 ? 0 : b.palette < 7 ? 1 : b.palette < 9 ? 2 : 3 + b.palette % 2;
            b.lit_share = next_range(random, 0.15, 0.6);
            add_stepped_building(points, random, b);
        }
}

// Street lamps along both sides of every street, and traffic in the lanes.
static void add_streets(std::vector<CloudPoint>& points, ContentRandom& random)
{
    const int half_count = int(city_radius / block_pitch) + 1;
    for (int k = -half_count; k <= half_count; ++k) {
        double line = k * block_pitch;
        for (int axis = 0; axis < 2; ++axis) {
            double extent = std::sqrt(std::max(city_radius * city_radius - line * line, 0.0));
            for (double s = -extent; s < extent; s += 0.004) {
                // Points along this street: (along, across) in the street's own frame.
                double along = s + 0.004 * next_unit(random);
                auto place = [&](double across, double lift) {
                    return axis == 0 ? Vec3{along, city_ground_y - lift, line + across}
                                     : Vec3{line + across, city_ground_y - lift, along};
                };
                Vec3 probe = place(0, 0);
                if (in_river(probe.x, probe.z, 0.0))
                    continue;
                // The dim tarmac.
                double across = next_range(random, -street_width / 2, street_width / 2);
                add_point(points, place(across, 0.001), Colour{0.07, 0.07, 0.09});
                // Cars: bright pairs in clumps, white one way and red the other.
                if (next_unit(random) < 0.12) {
                    bool outbound = next_unit(random) < 0.5;
                    double lane = outbound ? street_width * 0.2 : -street_width * 0.2;
                    Colour c = outbound ? headlight : taillight;
                    add_point(points, place(lane + 0.006, 0.006), c);
                    add_point(points, place(lane - 0.006, 0.006), c);
                }
            }
            // Lamps every so often along both kerbs.
            for (double s = -extent; s < extent; s += 0.11)
                for (int side = -1; side <= 1; side += 2) {
                    Vec3 at = axis == 0 ? Vec3{s, city_ground_y - 0.025,
                                               line + side * street_width * 0.45}
                                        : Vec3{line + side * street_width * 0.45,
                                               city_ground_y - 0.025, s};
                    if (!in_river(at.x, at.z, 0.0))
                        add_glow(points, random, at, 0.004, 6, sodium);
                }
        }
    }
}

// Dark water with the lights of the banks shimmering on it.
static void add_river(std::vector<CloudPoint>& points, ContentRandom& random)
{
    for (int i = 0; i < 120000; ++i) {
        double x = next_range(random, -city_radius, city_radius);
        double across = next_range(random, -river_half_width, river_half_width);
        double z = river_z(x) + across;
        if (horizontal_distance(x, z) > city_radius)
            continue;
        double glint = next_unit(random);
        Colour c = glint < 0.05 ? sodium * next_range(random, 0.3, 0.8)
                                : Colour{0.02, 0.05, 0.12} * next_range(random, 0.5, 1.3);
        add_point(points, {x, city_ground_y + 0.02, z}, c);
    }
    // Two bridges carry the avenues over it.
    for (double bx : {-2.7, 3.6}) {
        double z0 = river_z(bx) - river_half_width - 0.1, z1 = river_z(bx) + river_half_width + 0.1;
        for (double side : {-0.05, 0.05}) {
            add_bar(points, random, {bx + side, city_ground_y - 0.01, z0},
                    {bx + side, city_ground_y - 0.01, z1}, 0.002, 0.003, facade_edge, 0.3);
            for (double z = z0; z < z1; z += 0.06)
                add_glow(points, random, {bx + side, city_ground_y - 0.04, z}, 0.004, 8, headlight);
        }
    }
}

// A red and white lattice radio tower with its own lights.
static void add_radio_tower(std::vector<CloudPoint>& points, ContentRandom& random, double cx,
                            double cz, double height)
{
    const double sx[4] = {1, -1, -1, 1}, sz[4] = {1, 1, -1, -1};
    auto corner = [&](int leg, double t) {
        double u = 1.0 - t;
        double w = 0.02 + 0.3 * u * u * u;
        return Vec3{cx + sx[leg] * w, city_ground_y - t * height, cz + sz[leg] * w};
    };
    const int panels = 18;
    for (int i = 0; i < panels; ++i) {
        double t0 = 0.9 * i / panels, t1 = 0.9 * (i + 1) / panels;
        Colour paint = (i / 3) % 2 == 0 ? Colour{1.0, 0.3, 0.1} : Colour{1.0, 0.95, 0.9};
        for (int leg = 0; leg < 4; ++leg) {
            int next = (leg + 1) % 4;
            add_bar(points, random, corner(leg, t0), corner(leg, t1), 0.0015, 0.004, paint, 0.2);
            add_bar(points, random, corner(leg, t0), corner(next, t1), 0.003, 0.002, paint * 0.8, 0.3);
            add_bar(points, random, corner(next, t0), corner(leg, t1), 0.003, 0.002, paint * 0.8, 0.3);
            add_bar(points, random, corner(leg, t1), corner(next, t1), 0.003, 0.002, paint, 0.3);
        }
    }
    Vec3 top = {cx, city_ground_y - 0.9 * height, cz};
    Vec3 tip = {cx, city_ground_y - height, cz};
    add_bar(points, random, top, tip, 0.0015, 0.002, Colour{1.0, 0.95, 0.9}, 0.2);
    add_ring(points, random, {cx, city_ground_y - 0.42 * height, cz}, 0.16, 0.004, 0.003,
             Colour{0.7, 0.95, 1.0}, 0.3);
    add_ring(points, random, {cx, city_ground_y - 0.44 * height, cz}, 0.16, 0.004, 0.003,
             Colour{0.7, 0.95, 1.0}, 0.3);
    add_glow(points, random, tip, 0.02, 300, aircraft_red);
}

// The tallest building in town: a slim glass tower with a lit crown and a spire.
static void add_spire_tower(std::vector<CloudPoint>& points, ContentRandom& random, double cx,
                            double cz, double height)
{
    const double radius = 0.22;
    int floors = int(height * 0.85 / floor_height);
    for (int f = 0; f < floors; ++f) {
        double t = double(f) / floors;
        double r = radius * (1.0 - 0.35 * t);
        double y = city_ground_y - t * height * 0.85;
        bool crown = t > 0.9;
        add_ring(points, random, {cx, y, cz}, r, crown ? 0.006 : 0.012, 0.001,
                 crown ? Colour{0.6, 0.85, 1.0} : Colour{0.75, 0.85, 1.0} * 0.7,
                 crown ? 0.2 : 0.8);
    }
    Vec3 crown_top = {cx, city_ground_y - height * 0.85, cz};
    add_bar(points, random, crown_top, {cx, city_ground_y - height, cz}, 0.001, 0.003,
            Colour{0.9, 0.95, 1.0}, 0.2);
    add_glow(points, random, {cx, city_ground_y - height, cz}, 0.02, 300, aircraft_red);
}

// A stadium: tiers of light in a ring, bright floodlit turf in the middle.
static void add_stadium(std::vector<CloudPoint>& points, ContentRandom& random, double cx,
                        double cz)
{
    for (int tier = 0; tier < 12; ++tier)
        add_ring(points, random, {cx, city_ground_y - 0.02 * tier, cz}, 0.5 + 0.03 * tier,
                 0.005, 0.003, Colour{0.9, 0.9, 0.95} * (0.5 + 0.04 * tier), 0.5);
    for (int i = 0; i < 8000; ++i) {
        double a = next_range(random, 0, 2 * content_pi);
        double r = 0.45 * std::sqrt(next_unit(random));
        add_point(points, {cx + r * fixed_cos(a), city_ground_y - 0.002, cz + 0.7 * r * fixed_sin(a)},
                  Colour{0.2, 0.75, 0.3} * (0.7 + 0.3 * next_unit(random)));
    }
    for (int k = 0; k < 4; ++k) {
        double a = content_pi / 4 + k * content_pi / 2;
        Vec3 foot = {cx + 0.8 * fixed_cos(a), city_ground_y, cz + 0.8 * fixed_sin(a)};
        Vec3 top = foot + Vec3{0, -0.6, 0};
        add_bar(points, random, foot, top, 0.003, 0.002, facade_edge, 0.3);
        add_glow(points, random, top, 0.025, 300, Colour{1.0, 1.0, 0.95});
    }
}

// A big wheel by the river.
static void add_wheel(std::vector<CloudPoint>& points, ContentRandom& random, double cx,
                      double cz)
{
    const double radius = 0.55;
    Vec3 hub = {cx, city_ground_y - radius - 0.08, cz};
    for (int i = 0; i < 3000; ++i) {
        double a = 2 * content_pi * (i + next_unit(random)) / 3000;
        double hue = fixed_sin(a * 3) * 0.5 + 0.5;
        add_point(points, hub + Vec3{radius * fixed_cos(a), radius * fixed_sin(a), 0},
                  Colour{0.3 + 0.7 * hue, 0.4, 1.0 - 0.6 * hue});
    }
    for (int s = 0; s < 16; ++s) {
        double a = 2 * content_pi * s / 16;
        add_bar(points, random, hub, hub + Vec3{radius * fixed_cos(a), radius * fixed_sin(a), 0},
                0.006, 0.001, Colour{0.8, 0.8, 1.0}, 0.4);
        add_glow(points, random, hub + Vec3{radius * fixed_cos(a), radius * fixed_sin(a), 0},
                 0.01, 30, Colour{1.0, 0.9, 0.6});
    }
    add_bar(points, random, hub, {cx - 0.25, city_ground_y, cz}, 0.004, 0.003, facade_edge, 0.3);
    add_bar(points, random, hub, {cx + 0.25, city_ground_y, cz}, 0.004, 0.003, facade_edge, 0.3);
}

// Landmark sites: no ordinary block is built there.
struct Site {
    double x, z, radius;
};
static const Site landmark_sites[] = {
    {3.6, 2.7, 0.5},   // radio tower
    {-1.35, -1.35, 0.35},  // spire tower
    {-5.5, 3.2, 0.95},  // stadium
};

static bool on_landmark(double x, double z)
{
    for (const Site& s : landmark_sites)
        if (horizontal_distance(x - s.x, z - s.z) < s.radius + block_pitch * 0.5)
            return true;
    return false;
}

std::vector<CloudPoint> make_city_cloud()
{
    std::vector<CloudPoint> points;
    points.reserve(2000000);
    ContentRandom random{0xC17A11C17Aull};
    const int half_count = int(city_radius / block_pitch) + 1;
    for (int i = -half_count; i < half_count; ++i)
        for (int j = -half_count; j < half_count; ++j) {
            double cx = (i + 0.5) * block_pitch, cz = (j + 0.5) * block_pitch;
            double size = block_pitch - street_width;
            if (horizontal_distance(std::fabs(cx) + size / 2, std::fabs(cz) + size / 2) >
                city_radius)
                continue;
            if (in_river(cx, cz, size * 0.75) || on_landmark(cx, cz))
                continue;
            add_block(points, random, cx, cz);
        }
    add_streets(points, random);
    add_river(points, random);
    add_radio_tower(points, random, landmark_sites[0].x, landmark_sites[0].z, 3.0);
    add_spire_tower(points, random, landmark_sites[1].x, landmark_sites[1].z, 3.9);
    add_stadium(points, random, landmark_sites[2].x, landmark_sites[2].z);
    add_wheel(points, random, 5.2, river_z(5.2) + river_half_width + 0.45);
    return points;
}
