// show/scene_drawing.cpp: a moment of the show drawn by GL: the clear, the camera, the cloud, the logo.
#include <GL/gl.h>
#include <GL/glu.h>

#include "show/cloud_renderer.h"
#include "show/logo_renderer.h"
#include "show/scenes.h"
#include "show/schedule.h"

// Turns an elapsed time into one GL frame: the time picks a scene moment, the buffers are cleared
// to its background, then its camera, cloud and optional logo follow. A moment in no scene stops
// after the clear, and elapsed 0 draws nothing.
void draw_scene(SceneMoment moment)
{
    SceneView view = scene_view(moment);
    gluLookAt(view.eye[0], view.eye[1], view.eye[2], view.centre[0], view.centre[1],
              view.centre[2], view.up[0], view.up[1], view.up[2]);
    draw_cloud(scene_cloud(moment.scene), view.cloud_alpha);
    if (scene_draws_logo(moment.scene))
        draw_logo(moment.progress);
}

bool draw_show_at(uint32_t elapsed)
{
    SceneMoment moment = scene_at(elapsed);
    if (moment_is_drawn(moment)) {
        float level = background_level(moment);
        glClearColor(level, level, level, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (moment.scene >= 0) {
            // gluLookAt multiplies onto the current matrix, so the camera has to start from
            // identity.
            glLoadIdentity();
            glPushMatrix();
            draw_scene(moment);
            glPopMatrix();
        }
    }
    return show_is_over(elapsed);
}
