// show/schedule.cpp: framing the drawing of the show at one moment.
#include "show/schedule.h"

#include <GL/gl.h>

#include "show/scenes.h"

// Clears to the moment's grey level and draws its scene between a matrix push and pop; at elapsed
// 0 there is no scene and the buffers stay untouched.
bool draw_show_at(uint32_t elapsed)
{
    SceneMoment moment = scene_at(elapsed);
    if (moment.scene >= 0) {
        float level = background_level(moment);
        glClearColor(level, level, level, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glPushMatrix();
        draw_scene(moment.scene, moment.progress);
        glPopMatrix();
    }
    return show_is_over(elapsed);
}
