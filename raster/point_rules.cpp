// raster/point_rules.cpp: the transform from world to pixels.
#include "raster/point_rules.h"

PointTransform point_transform(const Matrix4& projection, const Matrix4& model_view)
{
    PointTransform t;
    t.clip = multiply_matrices(projection, model_view);
    // The picture's rows run downwards, so y is flipped about the middle.
    const float half_width = float(frame_width) / 2.0f;
    const float half_height = float(frame_height) / 2.0f;
    t.scale[0] = half_width;
    t.offset[0] = half_width;
    t.scale[1] = -half_height;
    t.offset[1] = float(frame_height) - half_height;
    t.scale[2] = 0.5f;
    t.offset[2] = 0.5f;
    return t;
}
