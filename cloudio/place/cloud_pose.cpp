// cloudio/place/cloud_pose.cpp: the turn's cosine and sine, and its inverse for camera positions.
#include "cloudio/place/cloud_pose.h"

#include <cmath>

void turn_by(double degrees, double& c, double& s)
{
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0)
        reduced += 360.0;
    if (reduced == 0 || reduced == 90 || reduced == 180 || reduced == 270) {
        const double cosines[] = {1, 0, -1, 0}, sines[] = {0, 1, 0, -1};
        c = cosines[int(reduced / 90)];
        s = sines[int(reduced / 90)];
        return;
    }
    double radians = reduced * (3.14159265358979323846 / 180.0);
    c = std::cos(radians);
    s = std::sin(radians);
}

CloudPose cloud_pose(double turn_degrees, double shift_y)
{
    CloudPose pose;
    turn_by(turn_degrees, pose.cos_turn, pose.sin_turn);
    pose.shift_y = shift_y;
    return pose;
}

void world_to_cloud(const CloudPose& pose, const double world[3], double cloud[3])
{
    // The turn takes the cloud's (x, z) to (x c - z s, x s + z c); this is its inverse.
    cloud[0] = world[0] * pose.cos_turn + world[2] * pose.sin_turn;
    cloud[1] = world[1] - pose.shift_y;
    cloud[2] = -world[0] * pose.sin_turn + world[2] * pose.cos_turn;
}
