// assets/cloud_file.h: reading a cloud file whole and binding it (its layout is cloud_format.h).
#pragma once

#include <cstdint>
#include <vector>

#include "assets/cloud_format.h"

// One whole file. Must not move or be resized once a PointCloud is bound to it.
using ByteBuffer = std::vector<unsigned char>;

// A bound cloud: where its records start inside the buffer, and how many there are.
// points is null when the buffer does not hold a valid cloud; such a cloud has count 0.
struct PointCloud {
    const unsigned char* points = nullptr;
    uint32_t count = 0;
};

// Reads point i of a bound cloud; records may sit at any alignment.
inline CloudPoint cloud_point(const PointCloud& cloud, uint32_t i)
{
    return read_cloud_point(cloud.points + size_t(i) * cloud_point_size);
}

// The header of a buffer of at least cloud_header_size bytes.
CloudHeader read_cloud_header(const ByteBuffer& buffer);

// True when the header fits and every record it announces lies inside the buffer.
bool is_valid_cloud(const ByteBuffer& buffer);

// Reads the whole file at path into buffer. False, buffer untouched, when it cannot be opened.
// The buffer ends up holding exactly the bytes that were read, and their number is reported.
bool load_file(const char* path, ByteBuffer& buffer);

// Binds a loaded buffer as a cloud; an invalid buffer binds to an empty cloud.
PointCloud bind_cloud(const ByteBuffer& buffer);
