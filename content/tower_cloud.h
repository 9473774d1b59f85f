// content/tower_cloud.h: the default tower, a floodlit lattice tower for the show's first scene.
#pragma once

#include <vector>

#include "assets/cloud_file.h"

// Where the tower stands: its axis is vertical through (axis_x, axis_z); its feet are at
// Y = tower_base_y and its mast tip at Y = tower_tip_y (Y grows downwards).
constexpr double tower_axis_x = -0.7;
constexpr double tower_axis_z = 3.4;
constexpr double tower_base_y = 2.6;
constexpr double tower_tip_y = -1.9;

// The tower: legs, cross-bracing, two decks, a mast and warning lights, with a little ground
// and sky around it. The same points, in the same order, on every run.
std::vector<CloudPoint> make_tower_cloud();
