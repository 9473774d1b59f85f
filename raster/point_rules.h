// raster/point_rules.h: how one vertex becomes covered pixels, a depth and colour bytes, following
// the rounding of Mesa's llvmpipe rasterizer step by step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/cpu_frame.h"
#include "raster/view_matrix.h"

// Every rule is inlined into its caller, so that a caller compiled for FMA and AVX (see
// cpu_renderer.cpp) gets the rule compiled for them too.
#define RASTER_INLINE inline __attribute__((always_inline))

// The combined camera and projection, and the viewport that maps the result to pixels, with y
// growing downwards as the picture's rows do.
struct PointTransform {
    Matrix4 clip;  // projection x model-view
    float scale[3];
    float offset[3];
};

PointTransform point_transform(const Matrix4& projection, const Matrix4& model_view);

// A vertex after the viewport: pixel coordinates (y from the top) and depth from 0 to 1.
struct WindowVertex {
    float x, y, z;
    float inverse_w;  // 1 / clip w
};

// The viewport's multiply-adds: fused into one rounding where the CPU has FMA (the rasterizer's
// generated code fuses them there), rounded twice elsewhere.
template <bool fused>
RASTER_INLINE float multiply_add(float a, float b, float c)
{
    if constexpr (fused)
        return __builtin_fmaf(a, b, c);
    else
        return a * b + c;
}

// Projects one vertex: the clip position with every product and sum rounded (the vertex stage
// never fuses them), then the divide by w and the viewport. False when the vertex lies outside
// the view volume (or is not a number): then the whole point is dropped.
template <bool fused>
RASTER_INLINE bool project_vertex(const PointTransform& t, float x, float y, float z, WindowVertex& out)
{
    const float* m = t.clip.m;
    float clip[4];
    for (int row = 0; row < 4; ++row) {
        float sum = m[row] * x;
        sum = y * m[4 + row] + sum;
        sum = z * m[8 + row] + sum;
        clip[row] = sum + m[12 + row];
    }
    const float w = clip[3];
    // Written so that a NaN anywhere drops the point. A dropped vertex is still given window
    // coordinates inside the picture, so callers may compute with it before looking.
    const bool inside = (clip[0] <= w) & (clip[0] + w >= 0.0f) & (clip[1] <= w) &
                        (clip[1] + w >= 0.0f) & (clip[2] + w >= 0.0f) & (clip[2] <= w) &
                        (w > 0.0f);
    const float inverse_w = inside ? 1.0f / (inside ? w : 1.0f) : 0.0f;
    out.inverse_w = inverse_w;
    out.x = multiply_add<fused>((inside ? clip[0] : 0.0f) * inverse_w, t.scale[0], t.offset[0]);
    out.y = multiply_add<fused>((inside ? clip[1] : 0.0f) * inverse_w, t.scale[1], t.offset[1]);
    out.z = multiply_add<fused>((inside ? clip[2] : 0.0f) * inverse_w, t.scale[2], t.offset[2]);
    return inside;
}

// Window coordinates in 1/256 pixel: half is added in float and the sum truncated, so halves
// round away from zero.
RASTER_INLINE int snap_to_subpixel(float v)
{
    const float scaled = 256.0f * v;
    return int(scaled + __builtin_copysignf(0.5f, scaled));
}

// The top-left pixel of a point 2 pixels wide: the 2 x 2 pixels nearest its centre; a centre
// half-way between pixel centres goes right, and up.
RASTER_INLINE void two_pixel_corner(const WindowVertex& v, int& column, int& row)
{
    column = ((snap_to_subpixel(v.x) + 128) >> 8) - 1;
    row = ((snap_to_subpixel(v.y) - 1 + 128) >> 8) - 1;
}

// The pixel of a point 1 pixel wide: the one it lies in; on a row edge, the row above.
RASTER_INLINE void one_pixel_at(const WindowVertex& v, int& column, int& row)
{
    column = snap_to_subpixel(v.x) >> 8;
    row = (snap_to_subpixel(v.y) - 1) >> 8;
}

// The 24-bit depth of a window depth.
RASTER_INLINE uint32_t depth_bits(float z)
{
    z = std::min(std::max(z, 0.0f), 1.0f);
    return uint32_t(int(__builtin_nearbyintf(z * 16777215.0f)));
}

// A colour or opacity level as the byte the fragment stage writes: clamped to 0..1 (not a
// number counts as 0), then rounded to nearest. Written with selects so that it vectorizes.
RASTER_INLINE uint32_t level_byte(float level)
{
    const float clamped = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;
    return uint32_t(int(__builtin_nearbyintf(clamped * 255.0f)));
}

// A colour or opacity level as the fragment stage sees it: carried over the point divided by w
// and multiplied back, which can move a level that lies half-way between two bytes.
RASTER_INLINE float level_at_fragment(float level, float inverse_w)
{
    return (level * inverse_w) * (1.0f / inverse_w);
}

// a x b / 255 for bytes, rounded to nearest.
RASTER_INLINE uint32_t scale_byte(uint32_t a, uint32_t b)
{
    uint32_t t = a * b;
    return (t + (t >> 8) + 0x80) >> 8;
}
