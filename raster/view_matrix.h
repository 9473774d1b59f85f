// raster/view_matrix.h: the show's projection and camera matrices, rounded as GL and GLU round them.
#pragma once

#include "show/scenes.h"

// A 4 x 4 matrix of floats, column after column, as GL keeps it.
struct Matrix4 {
    float m[16];
};

// The identity matrix.
Matrix4 identity_matrix();

// a x b with every product and sum in single precision, in the order GL's matrix stack uses.
Matrix4 multiply_matrices(const Matrix4& a, const Matrix4& b);

// The projection the show sets: 60 degrees, aspect width/height in float, near 0.1f, far 1000,
// built in double and rounded to float as the perspective helper does.
Matrix4 show_projection_matrix(int width, int height);

// The camera of a scene view, built in float with the translation applied as GL applies it.
Matrix4 look_at_matrix(const SceneView& view);
