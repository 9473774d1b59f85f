// cloudio/place/clearance_lines.h: the lines that tell a scene's clearances, shared by convert
// --place and plan.
#pragma once

#include <string>
#include <vector>

#include "cloudio/place/camera_clearance.h"

// "scene 1 (the flight over the city, 18-38 s): above the ground 0.31 at least (37.9 s), ...".
std::string clearance_line(const ShowPlan& show, int scene, const SceneClearance& clearance);

// One "warning: ..." line for each stretch under the ground or inside the cloud.
std::vector<std::string> clearance_warnings(const ShowPlan& show, int scene,
                                            const SceneClearance& clearance);
