// assets/asset_gl_setup.cpp: start-up loading, and the GL state every frame relies on.
#include <GL/gl.h>

#include "assets/asset_setup.h"

void load_assets()
{
    load_show_files();
    // The scene table is a constant (show/schedule.h), in place before this runs.
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
