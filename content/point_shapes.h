// content/point_shapes.h: scattering coloured points along bars, over boxes and on rings.
#pragma once

#include <vector>

#include "assets/cloud_file.h"
#include "content/fixed_math.h"

struct Vec3 {
    double x, y, z;
};

struct Colour {
    double red, green, blue;  // 0 to 1; brighter values are clamped when stored
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Colour operator*(Colour c, double s) { return {c.red * s, c.green * s, c.blue * s}; }

// A colour byte from 0-1, rounded and clamped.
unsigned char colour_byte(double value);

void add_point(std::vector<CloudPoint>& points, Vec3 at, Colour colour);

// Points spread along the segment a-b, about one per spacing, jittered within radius; each
// point's brightness varies by up to flicker.
void add_bar(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 a, Vec3 b,
             double spacing, double radius, Colour colour, double flicker);

// A small bright cluster, such as a lamp.
void add_glow(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 at, double radius,
              int count, Colour colour);

// Points on a horizontal ring of the given radius around centre (Y is height).
void add_ring(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 centre,
              double radius, double spacing, double jitter, Colour colour, double flicker);
