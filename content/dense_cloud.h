// content/dense_cloud.h: a cloud made denser, as a finer scan of the same place would be.
#pragma once

#include <vector>

#include "assets/cloud_file.h"

// Each point followed by neighbours new points of its colour, each within radius of it, at
// places that come out the same on every run.
std::vector<CloudPoint> densify_cloud(const std::vector<CloudPoint>& points, int neighbours,
                                      double radius);

// The default content's clouds at the density of a real scan: three neighbours for every point,
// within 0.03 units.
constexpr int dense_neighbours = 3;
constexpr double dense_radius = 0.03;
