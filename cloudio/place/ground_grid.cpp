// cloudio/place/ground_grid.cpp: the lowest dense layer of each cell, its neighbours' lowest,
// and the cells without ground filled in from the ones around them.
#include "cloudio/place/ground_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cloudio/place/point_columns.h"

// About this many cells along the larger horizontal side, fewer where an average cell would
// hold fewer than cell_points points.
static const double cells_across = 80;
static const double cell_points = 16;
// A layer is dense when it holds this many points, or this share of the cell's points if more.
static const size_t layer_points = 4;
static const double layer_share = 0.02;

// The middle of the lowest (largest Y) layer, `thickness` deep, that holds enough points; NAN
// for none.
static double lowest_dense_layer(const float* ys, size_t n, double thickness)
{
    size_t need = std::max(layer_points, size_t(layer_share * double(n)));
    // ys rises, so the lowest point is the last; the window is [k + 1 - need, k].
    for (size_t k = n; k >= need && k-- > 0;)
        if (k + 1 >= need && double(ys[k]) - double(ys[k + 1 - need]) <= thickness) {
            size_t top = k + 1 - need;
            while (top > 0 && double(ys[k]) - double(ys[top - 1]) <= thickness)
                --top;
            return ys[(top + k) / 2];
        }
    return NAN;
}

// The lowest (largest Y) of cell (i, j) and its eight neighbours in values, NAN where none has one.
static float lowest_around(const GroundGrid& g, const std::vector<float>& values, int i, int j)
{
    float lowest = NAN;
    for (int b = std::max(0, j - 1); b <= std::min(g.nz - 1, j + 1); ++b)
        for (int a = std::max(0, i - 1); a <= std::min(g.nx - 1, i + 1); ++a) {
            float v = values[size_t(b) * size_t(g.nx) + size_t(a)];
            if (!std::isnan(v) && !(v <= lowest))
                lowest = v;
        }
    return lowest;
}

// A cell whose ground stands higher than a neighbour's by more than the cell is wide (a roof
// over it, or a wall's foot) takes the lowest of its neighbours; slopes keep their own.
static void lower_steps(GroundGrid& g, const std::vector<float>& own)
{
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            size_t c = size_t(j) * size_t(g.nx) + size_t(i);
            float lowest = lowest_around(g, own, i, j);
            g.y[c] = !std::isnan(own[c]) && lowest - own[c] <= g.side ? own[c] : lowest;
        }
}

// Each round gives every empty cell next to a filled one the lowest of those neighbours: an
// empty cell is more likely a yard between roofs than a hilltop.
static void fill_empty_cells(GroundGrid& g)
{
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<float> next = g.y;
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                size_t c = size_t(j) * size_t(g.nx) + size_t(i);
                if (std::isnan(g.y[c]) && !std::isnan(next[c] = lowest_around(g, g.y, i, j)))
                    changed = true;
            }
        g.y = next;
    }
}

bool find_ground(const std::vector<HeldPoint>& points, GroundGrid& ground, std::string& error)
{
    ground = GroundGrid{};
    bool classes = false;
    // The outliers count here: the ground is found the same with --drop-outliers or without.
    for (const HeldPoint& p : points)
        if (p.flags & held_ground_class) {
            classes = true;
            break;
        }
    std::vector<HeldPoint> chosen;
    const std::vector<HeldPoint>* from = &points;
    if (classes) {
        for (const HeldPoint& p : points)
            if (p.flags & held_ground_class)
                chosen.push_back(p);
        from = &chosen;
    }
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const HeldPoint& p : *from) {
        low[0] = std::fmin(low[0], p.x), high[0] = std::fmax(high[0], p.x);
        low[1] = std::fmin(low[1], p.z), high[1] = std::fmax(high[1], p.z);
    }
    double across = std::fmax(high[0] - low[0], high[1] - low[1]);
    if (!(across > 0)) {
        error = "there is no ground to find: the points have no horizontal extent";
        return false;
    }
    size_t kept = from->size();
    double area = std::fmax(high[0] - low[0], across / cells_across) *
                  std::fmax(high[1] - low[1], across / cells_across);
    PointColumns columns;
    build_columns(*from, std::fmax(across / cells_across,
                                   std::sqrt(area * cell_points / double(kept))), columns,
                  true);
    ground.x0 = columns.x0;
    ground.z0 = columns.z0;
    ground.side = columns.side;
    ground.nx = columns.nx;
    ground.nz = columns.nz;
    ground.from_classes = classes;
    std::vector<float> own(size_t(ground.nx) * size_t(ground.nz), NAN);
    for (size_t c = 0; c < own.size(); ++c) {
        size_t begin = columns.starts[c], n = columns.starts[c + 1] - begin;
        own[c] = float(lowest_dense_layer(columns.ys.data() + begin, n, ground.side / 4));
        if (!std::isnan(own[c]))
            ++ground.cells_found;
    }
    if (ground.cells_found == 0) {
        char text[200];
        std::snprintf(text, sizeof text, "there is no ground to find: no cell %g wide holds "
                      "%zu points within %g of each other in height", ground.side, layer_points,
                      ground.side / 4);
        error = text;
        return false;
    }
    ground.y = own;
    if (!classes)
        lower_steps(ground, own);
    fill_empty_cells(ground);
    return true;
}

double ground_y(const GroundGrid& g, double x, double z)
{
    if (x < g.x0 - g.side || z < g.z0 - g.side || x > g.x0 + (g.nx + 1) * g.side ||
        z > g.z0 + (g.nz + 1) * g.side)
        return NAN;
    double u = std::clamp((x - g.x0) / g.side - 0.5, 0.0, double(g.nx - 1));
    double v = std::clamp((z - g.z0) / g.side - 0.5, 0.0, double(g.nz - 1));
    int i = std::min(int(u), g.nx - 1), j = std::min(int(v), g.nz - 1);
    int i1 = std::min(i + 1, g.nx - 1), j1 = std::min(j + 1, g.nz - 1);
    double fu = u - i, fv = v - j;
    auto at = [&](int a, int b) { return double(g.y[size_t(b) * size_t(g.nx) + size_t(a)]); };
    return (at(i, j) * (1 - fu) + at(i1, j) * fu) * (1 - fv) +
           (at(i, j1) * (1 - fu) + at(i1, j1) * fu) * fv;
}

double median_ground_y(const GroundGrid& g)
{
    std::vector<float> values = g.y;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::string ground_source(const GroundGrid& g)
{
    char text[200];
    if (g.from_classes)
        std::snprintf(text, sizeof text, "from the points of LAS class 2, in %zu of %zu cells "
                      "%.3g wide", g.cells_found, g.y.size(), g.side);
    else
        std::snprintf(text, sizeof text, "from the lowest dense layer of %zu of %zu cells %.3g "
                      "wide", g.cells_found, g.y.size(), g.side);
    return text;
}
