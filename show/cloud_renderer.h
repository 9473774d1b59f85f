// show/cloud_renderer.h: drawing a bound point cloud as blended 2-pixel points.
#pragma once

#include "assets/cloud_file.h"

// Draws every point of cloud with its colour and the one opacity alpha; nothing when alpha <= 0.
void draw_cloud(const PointCloud& cloud, float alpha);
