// content/city_cloud.h: the default city, a night city of streets, lit buildings and landmarks.
#pragma once

#include <vector>

#include "assets/cloud_file.h"

// The ground lies at Y = city_ground_y; buildings rise towards negative Y; everything lies
// within city_radius of the Y axis.
constexpr double city_ground_y = 1.8;
constexpr double city_radius = 10.0;

std::vector<CloudPoint> make_city_cloud();
