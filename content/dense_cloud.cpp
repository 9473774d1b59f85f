// content/dense_cloud.cpp: neighbours added to every point of a cloud, in file order.
#include "content/dense_cloud.h"

#include <cstddef>

#include "content/fixed_math.h"

std::vector<CloudPoint> densify_cloud(const std::vector<CloudPoint>& points, int neighbours,
                                      double radius)
{
    const int added = neighbours > 0 ? neighbours : 0;
    std::vector<CloudPoint> dense;
    dense.reserve(points.size() * size_t(added + 1));
    ContentRandom random{0x5eedc10dull};
    for (const CloudPoint& point : points) {
        dense.push_back(point);
        for (int i = 0; i < added; ++i) {
            // A place in the ball of that radius, drawn from its bounding cube until one lies
            // inside.
            double dx, dy, dz;
            do {
                dx = next_range(random, -1.0, 1.0);
                dy = next_range(random, -1.0, 1.0);
                dz = next_range(random, -1.0, 1.0);
            } while (dx * dx + dy * dy + dz * dz > 1.0);
            CloudPoint near = point;
            near.x = float(point.x + dx * radius);
            near.y = float(point.y + dy * radius);
            near.z = float(point.z + dz * radius);
            dense.push_back(near);
        }
    }
    return dense;
}
