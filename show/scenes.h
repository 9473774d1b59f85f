// show/scenes.h: drawing a scene: its cloud, its logo, through the camera of show/scene_view.h.
#pragma once

#include "assets/cloud_file.h"
#include "show/scene_view.h"

// The cloud scene k of the active show draws, and whether the logo is drawn after it.
const PointCloud& scene_cloud(int k);
bool scene_draws_logo(int k);

// Places the camera of the moment's scene and draws its cloud (and the logo where it has one).
void draw_scene(SceneMoment moment);
