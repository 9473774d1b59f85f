// cloudio/place/cloud_pose.h: a cloud turned about the show's vertical axis and moved up or down,
// and a camera's position in the cloud's own frame.
#pragma once

// Where a cloud stands: turned about the Y axis (from +X towards +Z), then moved by shift_y.
struct CloudPose {
    double cos_turn = 1, sin_turn = 0;
    double shift_y = 0;
};

// A world position in the cloud's own frame.
void world_to_cloud(const CloudPose& pose, const double world[3], double cloud[3]);

// The cosine and sine of a turn in degrees; quarter turns are exact, so a cloud turned by 90
// degrees keeps its coordinates' digits.
void turn_by(double degrees, double& c, double& s);

CloudPose cloud_pose(double turn_degrees, double shift_y);
