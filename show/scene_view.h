// show/scene_view.h: the three scenes' camera paths and fades, free of GL for every caller.
#pragma once

// Where the camera stands and looks for one scene moment, and the opacity of its cloud.
struct SceneView {
    double eye[3];
    double centre[3];
    double up[3];
    float cloud_alpha;
};

// The camera and fade of scene k (0, 1 or 2) at progress p.
SceneView scene_view(int k, float p);

// Whether scene k looks at the tower cloud; the others look at the city.
bool scene_shows_tower(int k);
