// tests/scan_fixtures.h: small LAS and PCD files written byte by byte, for the korvan-cloud tests
// and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LasPoint {
    int32_t x, y, z;  // as stored, before the header's scale and offset
    uint16_t intensity;
    uint16_t red, green, blue;
    bool withheld;
};

struct LasLayout {
    int minor = 2;                  // LAS 1.minor
    int format = 0;                 // point data record format
    double scale[3] = {0.01, 0.01, 0.01};
    double offset[3] = {0, 0, 0};
    uint16_t extra_bytes = 0;       // after each point's own fields
    bool user_record = true;        // a variable-length record before the points
    bool extended_record = false;   // an extended variable-length record after them (1.4)
    bool laszip_record = false;     // LASzip's record, as a LAZ file has it
    bool compressed_bit = false;    // the point format byte as LASzip writes it
    bool legacy_count = true;       // 1.4: also fill in the 32-bit point count
};

// classes, when not empty, holds each point's class (0 to 31 in formats 0 to 5).
std::string make_las(const LasLayout& layout, const std::vector<LasPoint>& points,
                     const std::vector<uint8_t>& classes = {});

enum class PcdData { ascii, binary, compressed };
enum class PcdColour { none, packed_float, packed_uint, separate };

struct PcdPoint {
    float x, y, z;
    unsigned char red, green, blue;
};

// Each point carries, besides x y z and the colour, a field of two 8-byte values and a 2-byte one
// to be read past.
std::string make_pcd(PcdData data, PcdColour colour, const std::vector<PcdPoint>& points);
