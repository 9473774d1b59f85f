// cloudio/place/point_columns.h: points sorted into vertical columns of a square grid, each
// column by Y, for the nearest point to a place and the neighbours within a distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cloudio/place/held_points.h"

// Columns of side `side` from (x0, z0); column (i, j) holds order[starts[c] .. starts[c + 1]),
// c = j * nx + i, with ys the Y of each, rising.
struct PointColumns {
    double x0 = 0, z0 = 0, side = 1;
    int nx = 0, nz = 0;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> order;
    std::vector<float> ys;
};

// Indexes the points not marked as outliers (all of them with with_outliers). The side grows
// where the bounds would need more than about 16 million columns.
void build_columns(const std::vector<HeldPoint>& points, double side, PointColumns& columns,
                   bool with_outliers = false);

// The distance from q to the nearest indexed point other than `self`, or cap when none is nearer.
double nearest_distance(const PointColumns& columns, const std::vector<HeldPoint>& points,
                        const double q[3], double cap, size_t self = SIZE_MAX);

// How many indexed points other than `self` lie within r of q, counting no further than enough.
size_t count_within(const PointColumns& columns, const std::vector<HeldPoint>& points,
                    const double q[3], double r, size_t enough, size_t self);

// Calls visit(index) for each indexed point whose column lies within r of (x, z) horizontally
// and whose Y lies in [y_low, y_high], until visit returns false.
template <class Visit>
void visit_near(const PointColumns& columns, double x, double z, double r, double y_low,
                double y_high, Visit visit);

#include "cloudio/place/point_columns_visit.h"
