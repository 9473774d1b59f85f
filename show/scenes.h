// show/scenes.h: drawing a scene: its cloud, its logo, through the camera of show/scene_view.h.
#pragma once

#include "assets/cloud_file.h"
#include "show/scene_view.h"

// The cloud scene k draws, and whether the logo is drawn after it (the first scene only).
const PointCloud& scene_cloud(int k);
bool scene_draws_logo(int k);

// Places the camera of scene k at progress p and draws its cloud (and, in scene 0, the logo).
void draw_scene(int k, float p);
