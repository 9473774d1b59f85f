// cloudio/place/outlier_filter.cpp: the scan's spacing from a sample of its points, then each
// point's neighbours counted in the columns.
#include "cloudio/place/outlier_filter.h"

#include <algorithm>
#include <cmath>

#include "cloudio/place/point_columns.h"

static const size_t spacing_samples = 4096;

// The middle of the nearest-neighbour distances of points spread through the cloud; points on
// top of each other say nothing of the spacing and are passed over.
static double typical_spacing(const std::vector<HeldPoint>& points, const PointColumns& columns)
{
    std::vector<double> found;
    size_t step = std::max<size_t>(1, points.size() / spacing_samples);
    for (size_t k = 0; k < points.size(); k += step) {
        const double q[3] = {points[k].x, points[k].y, points[k].z};
        double d = nearest_distance(columns, points, q, 64 * columns.side, k);
        if (d > 0 && d < 64 * columns.side)
            found.push_back(d);
    }
    if (found.empty())
        return 0;
    std::nth_element(found.begin(), found.begin() + long(found.size() / 2), found.end());
    return found[found.size() / 2];
}

void mark_outliers(std::vector<HeldPoint>& points, OutlierReport& report)
{
    report = OutlierReport{};
    if (points.size() <= outlier_neighbours)
        return;
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const HeldPoint& p : points) {
        low[0] = std::fmin(low[0], p.x), high[0] = std::fmax(high[0], p.x);
        low[1] = std::fmin(low[1], p.z), high[1] = std::fmax(high[1], p.z);
    }
    // A first guess from the map area a point has, a few times over.
    double area = std::fmax(high[0] - low[0], 1e-9) * std::fmax(high[1] - low[1], 1e-9);
    PointColumns columns;
    build_columns(points, 4 * std::sqrt(area / double(points.size())), columns);
    report.spacing = typical_spacing(points, columns);
    if (!(report.spacing > 0))
        return;
    report.radius = outlier_radius_spacings * report.spacing;
    // Columns half the radius wide: two points of one column within 0.7 of the radius in height
    // are within the radius, so most points are settled by their own column alone.
    build_columns(points, report.radius / 2, columns);
    double near_height = 0.7 * report.radius;
    std::vector<uint32_t> alone;
    for (size_t k = 0; k < points.size(); ++k) {
        const double q[3] = {points[k].x, points[k].y, points[k].z};
        size_t beside = 0;
        visit_near(columns, q[0], q[2], 0, q[1] - near_height, q[1] + near_height,
                   [&](uint32_t other) {
                       beside += other != k;
                       return beside < outlier_neighbours;
                   });
        if (beside < outlier_neighbours &&
            count_within(columns, points, q, report.radius, outlier_neighbours, k) <
                outlier_neighbours)
            alone.push_back(uint32_t(k));
    }
    for (uint32_t k : alone)
        points[k].flags |= held_outlier;
    report.dropped = alone.size();
}
