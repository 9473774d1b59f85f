// show/scenes.cpp: the tower with the growing logo, the flight over the city, the city into white.
#include "show/scenes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "assets/asset_setup.h"
#include "show/cloud_renderer.h"
#include "show/logo_renderer.h"

const PointCloud& scene_cloud(int k)
{
    return scene_shows_tower(k) ? tower_cloud : city_cloud;
}

bool scene_draws_logo(int k)
{
    return k == 0;
}

void draw_scene(int k, float p)
{
    SceneView view = scene_view(k, p);
    gluLookAt(view.eye[0], view.eye[1], view.eye[2], view.centre[0], view.centre[1],
              view.centre[2], view.up[0], view.up[1], view.up[2]);
    draw_cloud(scene_cloud(k), view.cloud_alpha);
    if (scene_draws_logo(k))
        draw_logo(p);
}
