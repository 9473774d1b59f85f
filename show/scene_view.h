// show/scene_view.h: the scenes' camera paths and fades, free of GL for every caller.
#pragma once

#include "show/plan/show_plan.h"
#include "show/schedule.h"

// Where the camera stands and looks for one scene moment, and the opacity of its cloud.
struct SceneView {
    double eye[3];
    double centre[3];
    double up[3];
    float cloud_alpha;
};

// The camera and fade of one of the built-in paths at its scene's progress p.
SceneView named_view(SceneCamera camera, float p);

// The camera and fade of the show's scene at the moment (which is in a scene).
SceneView show_view(const ShowPlan& show, SceneMoment moment);
SceneView scene_view(SceneMoment moment);  // of the active show
