// show/scenes.cpp: which cloud each scene of the active show draws, and whether the logo too.
#include "show/scenes.h"

#include "show/plan/show_clouds.h"

const PointCloud& scene_cloud(int k)
{
    return show_cloud(active_show().scenes[size_t(k)].cloud);
}

bool scene_draws_logo(int k)
{
    return active_show().scenes[size_t(k)].logo;
}
