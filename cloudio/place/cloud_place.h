// cloudio/place/cloud_place.h: --place: a cloud put where a scene's cameras expect it, the city
// under the flight and the last scene, the tower inside the first scene's circle.
#pragma once

#include <string>
#include <vector>

#include "cloudio/place/camera_clearance.h"
#include "cloudio/place/held_points.h"
#include "cloudio/place/place_target.h"

struct PlaceRequest {
    PlaceTarget target = PlaceTarget::none;
    double fit_size = 0;        // > 0: the city's extent, or the tower's height
    bool turn_given = false;    // the person's turn wins over the chosen one
    double turn_degrees = 0;
};

// City cameras stay this far above the ground under them, and this far from every point.
constexpr double ground_margin = 0.2;
constexpr double point_margin = 0.15;
// The tower stands within this distance of its camera's axis (the camera circles at 3).
constexpr double tower_reach = 2.5;

struct ScenePlacement {
    double middle[3] = {0, 0, 0};  // taken off the held points before the scale
    double scale = 1;
    double turn_degrees = 0;
    bool turn_chosen = false;      // picked among the candidates rather than given
    double shift_y = 0;            // after the turn
    double ground_y = 0;           // the ground the height was set from, before the scale
    std::string ground_from;
    bool clear = true;             // a height was found that keeps the margins
    int first_scene = 1, last_scene = 2;
    SceneClearance scenes[3];
};

// Moves the held points (positions as read, less a middle) to their place in the show's world.
// False, with a one-line reason, when there is no ground to stand the cloud on.
bool place_points(std::vector<HeldPoint>& points, const PlaceRequest& request,
                  ScenePlacement& placement, std::string& error);
