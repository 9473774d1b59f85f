// show/scenes.cpp: the tower with the growing logo, the flight over the city, the city into white.
#include "show/scenes.h"

#include "assets/asset_setup.h"

const PointCloud& scene_cloud(int k)
{
    return scene_shows_tower(k) ? tower_cloud : city_cloud;
}

bool scene_draws_logo(int k)
{
    return k == 0;
}
