// cloudio/core/far_coordinates.h: where the cloud file's single-precision coordinates start to
// lose detail, for convert's warning and info's.
#pragma once

// Coordinates this far from the origin lose centimetres in single precision.
constexpr double georeferenced_magnitude = 1e5;
