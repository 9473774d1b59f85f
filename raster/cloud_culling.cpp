// raster/cloud_culling.cpp: per-block bounds of a cloud and the test of a block against the
// view volume.
#include "raster/cloud_culling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The clouds whose bounds are known; the show has two, tests and benchmarks a few more.
constexpr size_t kept_clouds = 8;
CloudBounds known[kept_clouds];
size_t next_slot = 0;

// A few records sampled across the cloud with its count, so that other bytes bound at the same
// address are told apart.
uint64_t fingerprint_of(const PointCloud& cloud)
{
    uint64_t hash = 0xcbf29ce484222325ull ^ cloud.count;
    const uint32_t samples = 32;
    for (uint32_t s = 0; s < samples; ++s) {
        const uint32_t i = uint32_t(uint64_t(cloud.count - 1) * s / (samples - 1));
        const unsigned char* record = cloud.points + size_t(i) * cloud_point_size;
        for (uint32_t b = 0; b < cloud_point_size; ++b)
            hash = (hash ^ record[b]) * 0x100000001b3ull;
    }
    return hash;
}

BlockBounds bounds_of_block(const unsigned char* record, uint32_t count)
{
    BlockBounds bounds{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}, true};
    for (uint32_t i = 0; i < count; ++i, record += cloud_point_size) {
        float position[3];
        std::memcpy(position, record, sizeof position);
        for (int axis = 0; axis < 3; ++axis) {
            const float v = position[axis];
            if (std::isinf(v))
                bounds.may_cull = false;
            // Not a number fails both tests and leaves the bounds alone.
            if (v < bounds.low[axis])
                bounds.low[axis] = v;
            if (v > bounds.high[axis])
                bounds.high[axis] = v;
        }
    }
    return bounds;
}

void work_out(CloudBounds& bounds, const PointCloud& cloud, uint64_t fingerprint)
{
    bounds.points = cloud.points;
    bounds.count = cloud.count;
    bounds.fingerprint = fingerprint;
    const uint32_t blocks = uint32_t((uint64_t(cloud.count) + cull_block_points - 1) / cull_block_points);
    bounds.blocks.resize(blocks);
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t first = b * cull_block_points;
        const uint32_t count = std::min(cull_block_points, cloud.count - first);
        bounds.blocks[b] = bounds_of_block(cloud.points + size_t(first) * cloud_point_size, count);
    }
}

// The lowest and highest exact value over the box of sum(coefficient[axis] x position[axis]) +
// constant: a linear function, so the extremes lie at the box's corners (centre and half the
// box's size per axis given).
struct Range {
    double low, high;
};

Range linear_range(const CullView::Linear& f, const double centre[3], const double half[3])
{
    double centre_value = f.constant, spread = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        centre_value += f.coefficient[axis] * centre[axis];
        spread += std::fabs(f.coefficient[axis]) * half[axis];
    }
    return {centre_value - spread, centre_value + spread};
}

// How far project_vertex's single-precision clip row may stray from its exact value anywhere in
// the box (extent: the largest magnitude per axis): three products and three sums each rounded
// once stay well inside 2^-20 of the sum of the terms' magnitudes (the doubles' own rounding is
// far smaller still).
double row_error(const CullView& view, int row, const double extent[3])
{
    double magnitude = view.magnitude[row][0];
    for (int axis = 0; axis < 3; ++axis)
        magnitude += view.magnitude[row][1 + axis] * extent[axis];
    return magnitude * 0x1p-20 + 0x1p-100;
}

}  // namespace

const CloudBounds* bounds_of(const PointCloud& cloud)
{
    if (!cloud.points || cloud.count == 0)
        return nullptr;
    const uint64_t fingerprint = fingerprint_of(cloud);
    for (CloudBounds& bounds : known) {
        if (bounds.points == cloud.points && bounds.count == cloud.count &&
            bounds.fingerprint == fingerprint)
            return &bounds;
    }
    CloudBounds& slot = known[next_slot];
    next_slot = (next_slot + 1) % kept_clouds;
    work_out(slot, cloud, fingerprint);
    return &slot;
}

size_t bounds_kept_bytes()
{
    size_t bytes = 0;
    for (const CloudBounds& bounds : known)
        bytes += bounds.blocks.capacity() * sizeof(BlockBounds);
    return bytes;
}

CullView cull_view(const PointTransform& t)
{
    const float* m = t.clip.m;
    CullView view;
    view.w = {{m[3], m[7], m[11]}, m[15]};
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis) {
            view.minus[row].coefficient[axis] = double(m[4 * axis + row]) - double(m[4 * axis + 3]);
            view.plus[row].coefficient[axis] = double(m[4 * axis + row]) + double(m[4 * axis + 3]);
        }
        view.minus[row].constant = double(m[12 + row]) - double(m[15]);
        view.plus[row].constant = double(m[12 + row]) + double(m[15]);
    }
    for (int row = 0; row < 4; ++row) {
        view.magnitude[row][0] = std::fabs(double(m[12 + row]));
        for (int axis = 0; axis < 3; ++axis)
            view.magnitude[row][1 + axis] = std::fabs(double(m[4 * axis + row]));
    }
    return view;
}

bool block_is_outside(const CullView& view, const BlockBounds& bounds)
{
    if (!bounds.may_cull)
        return false;
    // A block of not-a-number points only.
    if (!(bounds.low[0] <= bounds.high[0] && bounds.low[1] <= bounds.high[1] &&
          bounds.low[2] <= bounds.high[2]))
        return true;
    double centre[3], half[3], extent[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double low = bounds.low[axis], high = bounds.high[axis];
        centre[axis] = (low + high) / 2;
        half[axis] = (high - low) / 2;
        extent[axis] = std::max(std::fabs(low), std::fabs(high));
    }
    const double w_error = row_error(view, 3, extent);
    // w > 0 fails everywhere.
    if (linear_range(view.w, centre, half).high + w_error < 0.0)
        return true;
    for (int row = 0; row < 3; ++row) {
        const double slack = row_error(view, row, extent) + w_error;
        // c <= w fails everywhere when c - w stays above the rounding slack; c + w >= 0 fails
        // everywhere when c + w stays below minus the slack (a negative sum rounds negative).
        if (linear_range(view.minus[row], centre, half).low > slack)
            return true;
        if (linear_range(view.plus[row], centre, half).high < -slack)
            return true;
    }
    return false;
}

bool block_is_outside(const PointTransform& t, const BlockBounds& bounds)
{
    return block_is_outside(cull_view(t), bounds);
}

uint64_t points_left_out(const PointTransform& t, const CloudBounds& bounds)
{
    const CullView view = cull_view(t);
    uint64_t left_out = 0;
    for (size_t b = 0; b < bounds.blocks.size(); ++b) {
        if (block_is_outside(view, bounds.blocks[b]))
            left_out += std::min<uint64_t>(cull_block_points, bounds.count - b * cull_block_points);
    }
    return left_out;
}
