// show/projection.cpp: viewport and perspective, shared by the window and offscreen contexts.
#include "show/projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

void set_show_projection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(60.0, float(width) / float(height), 0.1f, 1000.0);
    glMatrixMode(GL_MODELVIEW);
}
