// assets/cloud_format.h: the cloud file's header and point record, byte by byte, for its reader and its writer.
#pragma once

#include <cstdint>
#include <cstring>

// Every number in the file is little-endian, and records may sit at any alignment.

// The header: an 8-byte tag that is not interpreted, the number of points, and the byte offset of
// the first point record from the start of the file.
constexpr uint32_t cloud_header_size = 16;
constexpr uint32_t cloud_header_count_at = 8;
constexpr uint32_t cloud_header_points_at = 12;
// The tag this program's files carry.
constexpr unsigned char cloud_tag[8] = {'k', 'o', 'r', 'v', 'a', 'n', 0, 0};

// A point record: x, y and z as floats, then red, green and blue bytes and one byte that is not
// interpreted.
constexpr uint32_t cloud_point_size = 16;
constexpr uint32_t cloud_point_colour_at = 12;

struct CloudHeader {
    unsigned char tag[8];
    uint32_t count;   // number of points
    uint32_t points;  // byte offset of the first point record from the start of the file
};

struct CloudPoint {
    float x, y, z;
    unsigned char red, green, blue, spare;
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

inline void put_u32_le(unsigned char* bytes, uint32_t value)
{
    bytes[0] = (unsigned char)(value & 0xFF);
    bytes[1] = (unsigned char)(value >> 8 & 0xFF);
    bytes[2] = (unsigned char)(value >> 16 & 0xFF);
    bytes[3] = (unsigned char)(value >> 24 & 0xFF);
}

inline void put_f32_le(unsigned char* bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32_le(bytes, bits);
}

// The header in the first cloud_header_size bytes.
inline CloudHeader read_cloud_header_at(const unsigned char* bytes)
{
    CloudHeader header;
    std::memcpy(header.tag, bytes, sizeof header.tag);
    header.count = read_u32_le(bytes + cloud_header_count_at);
    header.points = read_u32_le(bytes + cloud_header_points_at);
    return header;
}

// A header of this program's tag whose records follow it straight away.
inline void put_cloud_header(unsigned char* bytes, uint32_t count)
{
    std::memcpy(bytes, cloud_tag, sizeof cloud_tag);
    put_u32_le(bytes + cloud_header_count_at, count);
    put_u32_le(bytes + cloud_header_points_at, cloud_header_size);
}

inline CloudPoint read_cloud_point(const unsigned char* record)
{
    const unsigned char* colour = record + cloud_point_colour_at;
    return CloudPoint{read_f32_le(record), read_f32_le(record + 4), read_f32_le(record + 8),
                      colour[0], colour[1], colour[2], colour[3]};
}

// A point record; the byte that is not interpreted is written as 0, whatever spare holds.
inline void put_cloud_point(unsigned char* record, const CloudPoint& point)
{
    put_f32_le(record, point.x);
    put_f32_le(record + 4, point.y);
    put_f32_le(record + 8, point.z);
    unsigned char* colour = record + cloud_point_colour_at;
    colour[0] = point.red;
    colour[1] = point.green;
    colour[2] = point.blue;
    colour[3] = 0;
}
