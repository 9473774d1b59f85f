// show/plan/show_plan.h: a show as data: its scenes, their clouds, cameras and fades, its length;
// the built-in show, and the show that plays (set once at load, like the assets).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The paths the built-in show flies, each over whatever times its scene is given.
enum class SceneCamera { tower_orbit, city_flight, city_into_white, keyed };

// One camera key: the moment (ms from the show's start) and where the eye is and looks.
struct CameraKey {
    double at_ms;
    double eye[3];
    double look[3];
    double up[3];
};

// A level over time: held before the first and after the last point, linear between; a single
// point is a constant. No points: the camera's own level.
struct LevelPoint {
    double at_ms;
    double value;
};
using LevelCurve = std::vector<LevelPoint>;

struct ShowScene {
    double from_ms, to_ms;  // plays while from_ms < elapsed <= to_ms
    int cloud;              // index into ShowPlan::clouds
    SceneCamera camera;
    std::vector<CameraKey> keys;  // a keyed camera's, in order of at_ms
    LevelCurve opacity, background;
    bool logo;
};

// The cloud files are tower.bin and tokyo.bin first, always, then any others the scenes name.
constexpr int tower_cloud_index = 0;
constexpr int city_cloud_index = 1;

struct ShowPlan {
    std::vector<ShowScene> scenes;
    std::vector<std::string> clouds;  // file names in the show's folder
    double length_ms;
    bool length_is_music;  // length_ms is the music's, once known (the fallback until then)
    // The built-in show's last scene goes on past its end, as the fixed schedule has it: that
    // frame is drawn (and never shown). A file's show is black there.
    bool last_scene_runs_on;
};

// The show played without a show file: three scenes over 18000, 38000 and 58000 ms.
ShowPlan default_show();

// The length a "music" show has when the music's cannot be had.
constexpr double fallback_music_length_ms = 58000.0;

// The show that plays: the built-in one until set_active_show.
const ShowPlan& active_show();
void set_active_show(const ShowPlan& show);
