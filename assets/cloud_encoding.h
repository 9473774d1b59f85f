// assets/cloud_encoding.h: a list of points as a cloud file's bytes, with no file system.
#pragma once

#include <vector>

#include "assets/cloud_file.h"

// The cloud file's bytes for a list of points: the header, then the records straight after it.
ByteBuffer encode_cloud(const std::vector<CloudPoint>& points);
