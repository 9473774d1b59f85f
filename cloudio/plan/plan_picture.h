// cloudio/plan/plan_picture.h: a picture of the clouds from above and from the side with the
// cameras' ways over them.
#pragma once

#include <string>
#include <vector>

#include "cloudio/place/camera_clearance.h"

// One cloud's two views and the scenes that look at it.
struct PlanPanel {
    const std::vector<HeldPoint>* points = nullptr;
    std::vector<const std::vector<CameraSample>*> ways;
    std::vector<const SceneClearance*> clearances;  // one a way
};

// Draws each panel's cloud from above (x right, z down) and from the side (x right, y down,
// as the show's cameras see it), one row each; eyes yellow where clear and red where under the
// ground or inside the cloud, look-at points cyan, both marked every second. False, with the
// reason, when the file cannot be written.
bool write_plan_picture(const std::string& path, const std::vector<PlanPanel>& panels,
                        std::string& error);
