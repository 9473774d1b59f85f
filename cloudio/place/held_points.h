// cloudio/place/held_points.h: the points a conversion keeps in memory when it must see them all
// before it writes (to place them, or to find the ones that stand alone).
#pragma once

#include <cstdint>

// 16 bytes a point: the position as it would be written, the colour, and what was learnt of it.
struct HeldPoint {
    float x, y, z;
    unsigned char red, green, blue, flags;
};

constexpr unsigned char held_ground_class = 1;  // LAS class 2
constexpr unsigned char held_outlier = 2;       // left out by --drop-outliers
