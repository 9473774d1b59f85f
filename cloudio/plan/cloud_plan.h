// cloudio/plan/cloud_plan.h: korvan-cloud plan: the show's clouds in a folder, checked against
// the scenes' camera ways, and a picture of both.
#pragma once

#include <string>
#include <vector>

// Reads DIR's tokyo.bin and tower.bin, writes the picture to picture_path and gives one line a
// scene with its smallest clearances, then a "warning:" line for each stretch where a camera is
// under the ground or inside the cloud. False, with a one-line reason, when a cloud cannot be
// read or the picture cannot be written.
bool plan_show(const std::string& dir, const std::string& picture_path,
               std::vector<std::string>& lines, int& warnings, std::string& error);
