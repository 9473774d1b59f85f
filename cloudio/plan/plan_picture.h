// cloudio/plan/plan_picture.h: a picture of the clouds from above and from the side with the
// cameras' ways over them.
#pragma once

#include <string>
#include <vector>

#include "cloudio/place/camera_clearance.h"

// One cloud's two views and the scenes that look at it.
struct PlanPanel {
    std::string name;   // "city" or "tower", for the views' titles
    const std::vector<HeldPoint>* points = nullptr;
    std::vector<const std::vector<CameraSample>*> ways;
    std::vector<const SceneClearance*> clearances;  // one a way
};

// Draws each panel's cloud in its own colours from above (x right, z down) and from the side
// (x right, y down, as the show's cameras see it), one row each, with a title over each view and
// a scale bar in its corner; eyes yellow where clear and red where under the ground or inside
// the cloud, look-at points cyan, both marked every second, the show's time written at each
// way's ends and every few seconds; a legend on the last line. False, with the reason, when the
// file cannot be written.
bool write_plan_picture(const std::string& path, const std::vector<PlanPanel>& panels,
                        std::string& error);
