// cloudio/place/ground_grid.h: the ground under a cloud, found from its points: LAS class 2
// where there is any, else the lowest dense layer of each small cell.
#pragma once

#include <string>
#include <vector>

#include "cloudio/place/held_points.h"

// The ground's Y (the show's Y grows downwards) at the middle of each cell of side `side` from
// (x0, z0); cell (i, j) is y[j * nx + i].
struct GroundGrid {
    double x0 = 0, z0 = 0, side = 1;
    int nx = 0, nz = 0;
    std::vector<float> y;
    bool from_classes = false;  // from the points of class 2
    size_t cells_found = 0;     // cells with ground of their own; the rest are filled in
};

// A cell's ground is the lowest layer of its points that holds at least a few of them (a stray
// point below the ground has too few beside it); a cell that stands a step above a neighbour
// (a roof covering it) takes the neighbour's. False, with the reason, when no cell has such a
// layer (too few points, or none spread over the ground).
bool find_ground(const std::vector<HeldPoint>& points, GroundGrid& ground, std::string& error);

// The ground's Y under (x, z), between the cells' middles; the edge cells' up to a cell beyond
// the grid, and NAN (no ground known) farther out.
double ground_y(const GroundGrid& ground, double x, double z);

// The middle of the cells' own ground heights.
double median_ground_y(const GroundGrid& ground);

// How find_ground found it, for the report.
std::string ground_source(const GroundGrid& ground);
