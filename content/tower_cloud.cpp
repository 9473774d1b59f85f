// content/tower_cloud.cpp: builds the default tower from bars, rings and lamps.
#include "content/tower_cloud.h"

#include <cmath>

#include "content/point_shapes.h"

static const Colour orange = {1.0, 0.38, 0.08};
static const Colour white = {0.95, 0.93, 0.88};
static const Colour warning_red = {1.0, 0.05, 0.02};
static const Colour deck_light = {0.75, 0.95, 1.0};
static const Colour ground_blue = {0.12, 0.16, 0.28};

// The lattice body ends at this height fraction; the mast goes on to the tip.
static const double body_top = 0.74;
static const double base_half_width = 0.9;
static const double top_half_width = 0.09;
static const int panel_count = 22;

static double tower_height() { return tower_base_y - tower_tip_y; }

static double height_to_y(double t) { return tower_base_y - t * tower_height(); }

// Half-width of the square lattice at height fraction t (0 at the feet, body_top at the top),
// narrowing fast near the ground and slowly higher up.
static double half_width_at(double t)
{
    double u = 1.0 - t / body_top;
    return top_half_width + (base_half_width - top_half_width) * u * u * u * u;
}

static Vec3 corner(int leg, double t)
{
    static const double sign_x[4] = {1, -1, -1, 1};
    static const double sign_z[4] = {1, 1, -1, -1};
    double w = half_width_at(t);
    return {tower_axis_x + sign_x[leg] * w, height_to_y(t), tower_axis_z + sign_z[leg] * w};
}

// Painted bands from the feet up: orange and white in turn.
static Colour band_colour(double t)
{
    int band = int(t / body_top * 7.0);
    Colour paint = band % 2 == 0 ? orange : white;
    // Floodlights at the feet: the lower structure is the brightest.
    return paint * (1.0 - 0.35 * t / body_top);
}

static double panel_height(int i)
{
    // Panels get shorter towards the top, like the lattice they follow.
    double u = 1.0 - double(i) / panel_count;
    return body_top * (1.0 - u * std::sqrt(u));
}

static void add_legs(std::vector<CloudPoint>& points, ContentRandom& random)
{
    const int steps = 120;
    for (int leg = 0; leg < 4; ++leg)
        for (int s = 0; s < steps; ++s) {
            double t0 = body_top * s / steps, t1 = body_top * (s + 1) / steps;
            add_bar(points, random, corner(leg, t0), corner(leg, t1), 0.0011,
                    0.018 * (1.0 - 0.6 * t0), band_colour(t0), 0.3);
        }
}

static void add_bracing(std::vector<CloudPoint>& points, ContentRandom& random)
{
    for (int i = 0; i < panel_count; ++i) {
        double t0 = panel_height(i), t1 = panel_height(i + 1);
        if (t1 > body_top)
            t1 = body_top;
        Colour paint = band_colour(t0) * 0.9;
        for (int face = 0; face < 4; ++face) {
            int next = (face + 1) % 4;
            Vec3 a0 = corner(face, t0), b0 = corner(next, t0);
            Vec3 a1 = corner(face, t1), b1 = corner(next, t1);
            add_bar(points, random, a0, b1, 0.0012, 0.005, paint, 0.35);
            add_bar(points, random, b0, a1, 0.0012, 0.005, paint, 0.35);
            add_bar(points, random, a1, b1, 0.0014, 0.005, paint, 0.35);
            // A smaller lattice inside each large panel near the feet.
            if (i < 6) {
                Vec3 m0 = (a0 + b0) * 0.5, m1 = (a1 + b1) * 0.5;
                add_bar(points, random, m0, a1, 0.004, 0.004, paint * 0.8, 0.4);
                add_bar(points, random, m0, b1, 0.004, 0.004, paint * 0.8, 0.4);
                add_bar(points, random, m0, m1, 0.004, 0.004, paint * 0.8, 0.4);
            }
        }
        // Diagonal struts across the inside of the square, every other panel.
        if (i % 2 == 0) {
            add_bar(points, random, corner(0, t0), corner(2, t0), 0.004, 0.004, paint * 0.6, 0.4);
            add_bar(points, random, corner(1, t0), corner(3, t0), 0.004, 0.004, paint * 0.6, 0.4);
        }
    }
}

// The arches between the feet at ground level.
static void add_arches(std::vector<CloudPoint>& points, ContentRandom& random)
{
    const double arch_top = 0.075;
    for (int face = 0; face < 4; ++face) {
        int next = (face + 1) % 4;
        const int steps = 60;
        for (int s = 0; s < steps; ++s) {
            double u0 = double(s) / steps, u1 = double(s + 1) / steps;
            auto arch_point = [&](double u) {
                double rise = arch_top * fixed_sin(content_pi * u);
                Vec3 a = corner(face, rise), b = corner(next, rise);
                return a + (b - a) * u;
            };
            add_bar(points, random, arch_point(u0), arch_point(u1), 0.0015, 0.01, white, 0.2);
        }
    }
}

// An observation deck: a lit box of windows around the lattice at height fraction t.
static void add_deck(std::vector<CloudPoint>& points, ContentRandom& random, double t,
                     double depth, double extra_width)
{
    double w = half_width_at(t) + extra_width;
    double y_top = height_to_y(t + depth), y_bottom = height_to_y(t);
    const int levels = 10;
    for (int level = 0; level <= levels; ++level) {
        double y = y_bottom + (y_top - y_bottom) * level / levels;
        bool windows = level > 1 && level < levels - 1;
        Colour shade = windows ? deck_light : white * 0.8;
        for (int side = 0; side < 4; ++side) {
            double sx[4] = {1, -1, -1, 1}, sz[4] = {1, 1, -1, -1};
            Vec3 a = {tower_axis_x + sx[side] * w, y, tower_axis_z + sz[side] * w};
            Vec3 b = {tower_axis_x + sx[(side + 1) % 4] * w, y,
                      tower_axis_z + sz[(side + 1) % 4] * w};
            add_bar(points, random, a, b, windows ? 0.0016 : 0.0012, 0.002, shade,
                    windows ? 0.5 : 0.2);
        }
    }
    // Warning lights on the deck's roof corners.
    for (int side = 0; side < 4; ++side) {
        double sx[4] = {1, -1, -1, 1}, sz[4] = {1, 1, -1, -1};
        add_glow(points, random, {tower_axis_x + sx[side] * w, y_top - 0.02,
                                  tower_axis_z + sz[side] * w}, 0.012, 260, warning_red);
    }
}

static void add_mast(std::vector<CloudPoint>& points, ContentRandom& random)
{
    Vec3 foot = {tower_axis_x, height_to_y(body_top), tower_axis_z};
    Vec3 tip = {tower_axis_x, tower_tip_y, tower_axis_z};
    // Four thin rails with rungs, then a bare needle.
    double rail = top_half_width * 0.6;
    Vec3 needle_foot = foot + (tip - foot) * 0.7;
    for (int r = 0; r < 4; ++r) {
        double sx[4] = {1, -1, -1, 1}, sz[4] = {1, 1, -1, -1};
        Vec3 offset = {sx[r] * rail, 0, sz[r] * rail};
        add_bar(points, random, foot + offset, needle_foot + offset * 0.4, 0.0015, 0.003,
                white, 0.25);
    }
    for (int rung = 0; rung < 30; ++rung) {
        Vec3 at = foot + (needle_foot - foot) * (rung / 30.0);
        double w = rail * (1.0 - 0.6 * rung / 30.0);
        Colour paint = rung / 5 % 2 == 0 ? orange : white;
        add_bar(points, random, at + Vec3{-w, 0, -w}, at + Vec3{w, 0, w}, 0.003, 0.002, paint,
                0.3);
        add_bar(points, random, at + Vec3{-w, 0, w}, at + Vec3{w, 0, -w}, 0.003, 0.002, paint,
                0.3);
    }
    add_bar(points, random, needle_foot, tip, 0.0008, 0.002, white, 0.2);
    // The warning lights up the mast and at its tip.
    for (int i = 0; i < 4; ++i)
        add_glow(points, random, foot + (tip - foot) * (0.25 * i), 0.015, 300, warning_red);
    add_glow(points, random, tip, 0.03, 1200, warning_red);
}

// A sparse lit ground around the feet, so the tower stands somewhere.
static void add_ground(std::vector<CloudPoint>& points, ContentRandom& random)
{
    for (int i = 0; i < 70000; ++i) {
        double angle = next_range(random, 0, 2 * content_pi);
        double r = 0.3 + 5.0 * std::sqrt(next_unit(random));
        Vec3 at = {tower_axis_x + r * fixed_cos(angle), tower_base_y + 0.002,
                   tower_axis_z + r * fixed_sin(angle)};
        double fade = 1.0 - 0.7 * r / 5.3;
        add_point(points, at, ground_blue * (fade * (0.6 + 0.4 * next_unit(random))));
    }
    // Street lamps on a few rings about the base.
    for (int ring = 1; ring <= 4; ++ring)
        add_ring(points, random, {tower_axis_x, tower_base_y, tower_axis_z},
                 1.1 + 0.9 * ring, 0.05, 0.004, {1.0, 0.7, 0.3}, 0.2);
}

// Faint stars far above and behind, giving the night some depth.
static void add_sky(std::vector<CloudPoint>& points, ContentRandom& random)
{
    for (int i = 0; i < 12000; ++i) {
        double angle = next_range(random, 0, 2 * content_pi);
        double elevation = next_range(random, 0.05, 1.45);
        double r = 40.0;
        Vec3 at = {tower_axis_x + r * fixed_cos(elevation) * fixed_cos(angle),
                   tower_base_y - r * fixed_sin(elevation),
                   tower_axis_z + r * fixed_cos(elevation) * fixed_sin(angle)};
        // Two draws, named so that their order does not rest on the compiler's.
        double first = next_unit(random);
        double second = next_unit(random);
        double b = 0.3 + 0.7 * first * second;
        add_point(points, at, Colour{0.8, 0.85, 1.0} * b);
    }
}

std::vector<CloudPoint> make_tower_cloud()
{
    std::vector<CloudPoint> points;
    points.reserve(400000);
    ContentRandom random{0x7A11E57A3E5ull};
    add_legs(points, random);
    add_bracing(points, random);
    add_arches(points, random);
    add_deck(points, random, 0.36, 0.045, 0.16);
    add_deck(points, random, 0.60, 0.025, 0.08);
    add_mast(points, random);
    add_ground(points, random);
    add_sky(points, random);
    return points;
}
