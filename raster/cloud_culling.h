// raster/cloud_culling.h: the bounds of a cloud's points in file-order blocks, and which blocks a
// frame can leave out because every point in them lies outside the view volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/cloud_file.h"
#include "raster/point_rules.h"

// Points per block of bounds; a projection chunk holds a whole number of blocks.
constexpr uint32_t cull_block_points = 256;

// The box around one block's points (not-a-number coordinates left out, as such points are
// never drawn); may_cull is false when a coordinate is infinite.
struct BlockBounds {
    float low[3], high[3];
    bool may_cull;
};

// The bounds of every block of a cloud, worked out once, with what tells the cloud apart.
struct CloudBounds {
    const unsigned char* points = nullptr;
    uint32_t count = 0;
    uint64_t fingerprint = 0;
    std::vector<BlockBounds> blocks;
};

// The bounds of cloud, from a few clouds kept (worked out on the first call for each); null
// for an empty cloud.
const CloudBounds* bounds_of(const PointCloud& cloud);

// The memory the kept bounds take, in bytes.
size_t bounds_kept_bytes();

// What block_is_outside needs of a transform, worked out once for all the blocks it tests: each
// test's linear function of the position, and the magnitudes of the clip rows' terms.
struct CullView {
    struct Linear {
        double coefficient[3], constant;
    };
    Linear w, minus[3], plus[3];  // w; c - w and c + w for clip x, y, z
    double magnitude[4][4];       // |m| of each clip row's constant, then of its x, y, z terms
};

CullView cull_view(const PointTransform& t);

// True when every point inside bounds is certainly dropped by project_vertex under the view's
// transform: the test allows for the rounding of the single-precision transform.
bool block_is_outside(const CullView& view, const BlockBounds& bounds);
bool block_is_outside(const PointTransform& t, const BlockBounds& bounds);

// How many of the cloud's points lie in blocks that block_is_outside leaves out under t.
uint64_t points_left_out(const PointTransform& t, const CloudBounds& bounds);
