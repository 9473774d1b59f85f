// cloudio/place/point_columns.cpp: sorting points into columns, and the searches over them.
#include "cloudio/place/point_columns.h"

#include <algorithm>
#include <cmath>

// Sorts points into a grid of vertical columns and answers distance questions from it.
// build_columns must run first; the two searches then hand visit_near a box around the place and
// measure the true distance of each point it offers. The index holds positions in the caller's
// vector rather than copies of the points, so the searches need that same vector, with its order
// and coordinates unchanged.
static const double most_columns = 16e6;

void build_columns(const std::vector<HeldPoint>& points, double side, PointColumns& columns,
                   bool with_outliers)
{
    columns = PointColumns{};
    const unsigned char skipped = with_outliers ? 0 : held_outlier;
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const HeldPoint& p : points) {
        if (p.flags & skipped)
            continue;
        low[0] = std::fmin(low[0], p.x), high[0] = std::fmax(high[0], p.x);
        low[1] = std::fmin(low[1], p.z), high[1] = std::fmax(high[1], p.z);
    }
    // With nothing to index the bounds stay inverted, and the cleared columns keep nx at 0, which
    // visit_near takes as empty.
    if (!(low[0] <= high[0]))
        return;
    double width = high[0] - low[0], depth = high[1] - low[1];
    if (!(side > 0))
        side = 1;
    while ((width / side + 1) * (depth / side + 1) > most_columns)
        side *= 2;
    columns.x0 = low[0];
    columns.z0 = low[1];
    columns.side = side;
    columns.nx = int(width / side) + 1;
    columns.nz = int(depth / side) + 1;
    size_t cells = size_t(columns.nx) * size_t(columns.nz);
    columns.starts.assign(cells + 1, 0);
    auto cell_of = [&](const HeldPoint& p) {
        int i = std::min(columns.nx - 1, int((p.x - columns.x0) / side));
        int j = std::min(columns.nz - 1, int((p.z - columns.z0) / side));
        return size_t(j) * size_t(columns.nx) + size_t(i);
    };
    // Each count goes one slot past its cell, so the running sum below turns counts into
    // beginnings: columns of 2, 0 and 3 points give starts of 0, 2, 2, 5.
    for (const HeldPoint& p : points)
        if (!(p.flags & skipped))
            ++columns.starts[cell_of(p) + 1];
    for (size_t c = 0; c < cells; ++c)
        columns.starts[c + 1] += columns.starts[c];
    columns.order.resize(columns.starts[cells]);
    std::vector<uint32_t> next(columns.starts.begin(), columns.starts.end() - 1);
    for (size_t k = 0; k < points.size(); ++k)
        if (!(points[k].flags & skipped))
            columns.order[next[cell_of(points[k])]++] = uint32_t(k);
    next = {};
    for (size_t c = 0; c < cells; ++c)
        std::sort(columns.order.begin() + columns.starts[c],
                  columns.order.begin() + columns.starts[c + 1],
                  [&](uint32_t a, uint32_t b) { return points[a].y < points[b].y; });
    columns.ys.resize(columns.order.size());
    for (size_t k = 0; k < columns.order.size(); ++k)
        columns.ys[k] = points[columns.order[k]].y;
}

static double distance_to(const HeldPoint& p, const double q[3])
{
    double dx = p.x - q[0], dy = p.y - q[1], dz = p.z - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double nearest_distance(const PointColumns& columns, const std::vector<HeldPoint>& points,
                        const double q[3], double cap, size_t self)
{
    // Widening squares of columns; done once the square's edge is farther than the best.
    double best = cap;
    // A point found early is not final until reach covers its distance. With side 1, the pass at
    // reach 2 may meet a point 2 away along both X and Z, so 2.8 in all, and miss one 2.5 straight
    // below. As 2.8 exceeds 2 another pass follows, cut to r = 2.8, and finds it.
    for (double reach = columns.side; reach < 2 * best + columns.side; reach *= 2) {
        double r = std::fmin(reach, best);
        visit_near(columns, q[0], q[2], r, q[1] - r, q[1] + r, [&](uint32_t k) {
            if (k != self)
                best = std::fmin(best, distance_to(points[k], q));
            return true;
        });
        if (best <= reach)
            break;
    }
    return best;
}

size_t count_within(const PointColumns& columns, const std::vector<HeldPoint>& points,
                    const double q[3], double r, size_t enough, size_t self)
{
    size_t found = 0;
    visit_near(columns, q[0], q[2], r, q[1] - r, q[1] + r, [&](uint32_t k) {
        if (k != self && distance_to(points[k], q) <= r)
            ++found;
        // Stopping here keeps crowded places cheap; a result equal to enough means at least that
        // many.
        return found < enough;
    });
    return found;
}
