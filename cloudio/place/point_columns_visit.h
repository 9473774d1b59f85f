// cloudio/place/point_columns_visit.h: the column walk behind visit_near (included by
// point_columns.h).
#pragma once

#include <algorithm>
#include <cmath>

// Finds the rectangle of columns touched by the square around (x, z), then in each column jumps to
// the first Y not below y_low and climbs to y_high, which relies on ys being sorted. With x0 0,
// side 0.25, x 1 and r 0.3, columns 2 to 5 are walked. Whole columns are taken, so visit can
// receive points farther than r.
template <class Visit>
void visit_near(const PointColumns& columns, double x, double z, double r, double y_low,
                double y_high, Visit visit)
{
    if (columns.nx == 0)
        return;
    int i0 = std::max(0, int(std::floor((x - r - columns.x0) / columns.side)));
    int i1 = std::min(columns.nx - 1, int(std::floor((x + r - columns.x0) / columns.side)));
    int j0 = std::max(0, int(std::floor((z - r - columns.z0) / columns.side)));
    int j1 = std::min(columns.nz - 1, int(std::floor((z + r - columns.z0) / columns.side)));
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            size_t c = size_t(j) * size_t(columns.nx) + size_t(i);
            const float* begin = columns.ys.data() + columns.starts[c];
            const float* end = columns.ys.data() + columns.starts[c + 1];
            const float* at = std::lower_bound(begin, end, float(y_low));
            for (; at < end && *at <= y_high; ++at)
                if (!visit(columns.order[size_t(at - columns.ys.data())]))
                    return;
        }
}
