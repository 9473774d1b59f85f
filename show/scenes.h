// show/scenes.h: the three scenes' camera paths and fades, and drawing a scene.
#pragma once

#include "assets/cloud_file.h"

// Where the camera stands and looks for one scene moment, and the opacity of its cloud.
struct SceneView {
    double eye[3];
    double centre[3];
    double up[3];
    float cloud_alpha;
};

// The camera and fade of scene k (0, 1 or 2) at progress p.
SceneView scene_view(int k, float p);

// The cloud scene k draws, and whether the logo is drawn after it (the first scene only).
const PointCloud& scene_cloud(int k);
bool scene_draws_logo(int k);

// Places the camera of scene k at progress p and draws its cloud (and, in scene 0, the logo).
void draw_scene(int k, float p);
