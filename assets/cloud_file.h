// assets/cloud_file.h: the point-cloud file format, whole-file reading and binding a cloud.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// One whole file. Must not move or be resized once a PointCloud is bound to it.
using ByteBuffer = std::vector<unsigned char>;

constexpr uint32_t cloud_header_size = 16;
constexpr uint32_t cloud_point_size = 16;

// The 16-byte header at the start of every cloud file; little-endian.
struct CloudHeader {
    unsigned char tag[8];  // not interpreted
    uint32_t count;        // number of points
    uint32_t points;       // byte offset of the first point record from the start of the file
};

// One 16-byte point record: position, then colour bytes; the fourth byte is not interpreted.
struct CloudPoint {
    float x, y, z;
    unsigned char red, green, blue, spare;
};

// A bound cloud: where its records start inside the buffer, and how many there are.
// points is null when the buffer does not hold a valid cloud; such a cloud has count 0.
struct PointCloud {
    const unsigned char* points = nullptr;
    uint32_t count = 0;
};

inline uint32_t read_u32_le(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline float read_f32_le(const unsigned char* bytes)
{
    uint32_t bits = read_u32_le(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads point i of a bound cloud; records may sit at any alignment.
inline CloudPoint cloud_point(const PointCloud& cloud, uint32_t i)
{
    const unsigned char* record = cloud.points + size_t(i) * cloud_point_size;
    return CloudPoint{read_f32_le(record), read_f32_le(record + 4), read_f32_le(record + 8),
                      record[12], record[13], record[14], record[15]};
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
