// show/plan/show_plan.cpp: the built-in show as data, and the one show that plays.
#include "show/plan/show_plan.h"

static ShowScene named_scene(double from_ms, double to_ms, int cloud, SceneCamera camera, bool logo)
{
    // The keys and both level curves stay empty, which leaves opacity and background to the
    // camera.
    return ShowScene{from_ms, to_ms, cloud, camera, {}, {}, {}, logo};
}

ShowPlan default_show()
{
    ShowPlan show;
    show.scenes = {named_scene(0, 18000, tower_cloud_index, SceneCamera::tower_orbit, true),
                   named_scene(18000, 38000, city_cloud_index, SceneCamera::city_flight, false),
                   named_scene(38000, 58000, city_cloud_index, SceneCamera::city_into_white, false)};
    show.clouds = {"tower.bin", "tokyo.bin"};
    show.length_ms = 58000;
    show.length_is_music = false;
    show.last_scene_runs_on = true;
    return show;
}

static ShowPlan& playing_show()
{
    // Built at the first call, so it is ready whichever of the two functions below runs first.
    static ShowPlan show = default_show();
    return show;
}

const ShowPlan& active_show()
{
    return playing_show();
}

void set_active_show(const ShowPlan& show)
{
    // Assigns into the same object: a reference from active_show stays valid and sees the new
    // show, but pointers into its old scenes or clouds do not.
    playing_show() = show;
}
