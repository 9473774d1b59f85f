// show/projection.h: the fixed viewport and perspective every GL context of the show starts with.
#pragma once

// Sets the viewport to width x height and multiplies the show's perspective onto the projection
// matrix (60 degrees, aspect width/height in single precision, near 0.1f, far 1000); leaves
// GL_MODELVIEW current.
void set_show_projection(int width, int height);
