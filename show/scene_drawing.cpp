// show/scene_drawing.cpp: a moment of the show drawn by GL: the clear, the camera, the cloud, the logo.
#include <GL/gl.h>
#include <GL/glu.h>

#include "show/cloud_renderer.h"
#include "show/logo_renderer.h"
#include "show/scenes.h"
#include "show/schedule.h"

// Draws one moment of the show: the schedule turns elapsed time into a scene and its progress, and
// these pick the camera, the cloud and the logo. gluLookAt multiplies onto the current matrix, so
// draw_scene counts on its caller having loaded the identity.
void draw_scene(int k, float p)
{
    SceneView view = scene_view(k, p);
    gluLookAt(view.eye[0], view.eye[1], view.eye[2], view.centre[0], view.centre[1],
              view.centre[2], view.up[0], view.up[1], view.up[2]);
    draw_cloud(scene_cloud(k), view.cloud_alpha);
    if (scene_draws_logo(k))
        draw_logo(p);
}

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
    // scene_at has no upper end: 60000 ms still draws scene 2, at progress 1.1, while this returns
    // true.
    return show_is_over(elapsed);
}
