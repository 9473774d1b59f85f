// raster/view_matrix.cpp: gluPerspective and gluLookAt as float matrices, step for step.
#include "raster/view_matrix.h"

#include <cmath>

// Builds the projection and camera matrices in float. Elements are stored column by column, so row
// r of column c is m[4 * c + r] and the translation sits in m[12] to m[14]. The camera path
// derives three perpendicular axes from the view, writes them as rows over an identity, then folds
// in the eye position.
Matrix4 identity_matrix()
{
    Matrix4 result{};
    result.m[0] = result.m[5] = result.m[10] = result.m[15] = 1.0f;
    return result;
}

Matrix4 multiply_matrices(const Matrix4& a, const Matrix4& b)
{
    Matrix4 product{};
    for (int row = 0; row < 4; ++row) {
        const float a0 = a.m[row], a1 = a.m[4 + row], a2 = a.m[8 + row], a3 = a.m[12 + row];
        for (int column = 0; column < 4; ++column) {
            const float* b_column = b.m + 4 * column;
            product.m[4 * column + row] =
                a0 * b_column[0] + a1 * b_column[1] + a2 * b_column[2] + a3 * b_column[3];
        }
    }
    return product;
}

Matrix4 show_projection_matrix(int width, int height)
{
    const double fovy = 60.0;
    // Dividing as floats keeps the fraction: 640 by 480 gives about 1.333, where integer division
    // would give 1.
    const double aspect = float(width) / float(height);
    const double z_near = 0.1f;
    const double z_far = 1000.0;
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double delta_z = z_far - z_near;
    const double cotangent = std::cos(radians) / std::sin(radians);
    double columns[16] = {};
    columns[0] = cotangent / aspect;
    columns[5] = cotangent;
    columns[10] = -(z_far + z_near) / delta_z;
    // Makes clip w equal to -z, so the later divide by w shrinks distant points.
    columns[11] = -1;
    columns[14] = -2 * z_near * z_far / delta_z;
    // Multiplied onto the identity, so each element is just rounded to float.
    Matrix4 result{};
    for (int i = 0; i < 16; ++i)
        result.m[i] = float(columns[i]);
    return result;
}

static void normalize(float v[3])
{
    float r = float(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
    // A zero-length vector stays as it is, which avoids dividing by zero.
    if (r == 0.0f)
        return;
    v[0] /= r;
    v[1] /= r;
    v[2] /= r;
}

// The result must not alias a or b, because elements are written while the inputs are still being
// read.
static void cross(const float a[3], const float b[3], float result[3])
{
    result[0] = a[1] * b[2] - a[2] * b[1];
    result[1] = a[2] * b[0] - a[0] * b[2];
    result[2] = a[0] * b[1] - a[1] * b[0];
}

Matrix4 look_at_matrix(const SceneView& view)
{
    float forward[3] = {float(view.centre[0] - view.eye[0]), float(view.centre[1] - view.eye[1]),
                        float(view.centre[2] - view.eye[2])};
    float up[3] = {float(view.up[0]), float(view.up[1]), float(view.up[2])};
    float side[3];
    normalize(forward);
    cross(forward, up, side);
    normalize(side);
    // Replaces the caller's up, which need not be perpendicular to forward, with one that is.
    cross(side, forward, up);

    Matrix4 m = identity_matrix();
    for (int i = 0; i < 3; ++i) {
        m.m[4 * i + 0] = side[i];
        m.m[4 * i + 1] = up[i];
        m.m[4 * i + 2] = -forward[i];
    }
    // The translation by -eye, in float, as the matrix stack applies it to the fourth column.
    const float x = float(-view.eye[0]), y = float(-view.eye[1]), z = float(-view.eye[2]);
    // With the eye at (0, 0, 5) facing the origin and y up, m[14] becomes -5.
    for (int row = 0; row < 4; ++row)
        m.m[12 + row] = m.m[row] * x + m.m[4 + row] * y + m.m[8 + row] * z + m.m[12 + row];
    return m;
}
