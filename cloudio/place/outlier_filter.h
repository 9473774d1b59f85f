// cloudio/place/outlier_filter.h: --drop-outliers: points with too few neighbours within a
// distance fitted to the scan's own spacing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cloudio/place/held_points.h"

// A point with fewer than this many others within the radius stands alone.
constexpr size_t outlier_neighbours = 2;
// The radius, in typical distances from a point to its nearest neighbour.
constexpr double outlier_radius_spacings = 6;

struct OutlierReport {
    double spacing = 0;   // the typical distance to the nearest neighbour
    double radius = 0;
    uint64_t dropped = 0;
};

// Marks the points that stand alone with held_outlier.
void mark_outliers(std::vector<HeldPoint>& points, OutlierReport& report);
