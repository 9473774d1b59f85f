// cloudio/e57/e57_scans.h: the scans an E57 file's XML describes in /data3D: their names, poses,
// colour and intensity limits, and the fields of their point records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudio/e57/e57_xml.h"

enum class E57FieldType { integer, scaled_integer, float32, float64, text };

struct E57Field {
    std::string name;         // the path inside the record, such as "cartesianX"
    E57FieldType type = E57FieldType::float64;
    int64_t minimum = 0, maximum = 0;   // integers as stored, before scale and offset
    double scale = 1, offset = 0;
    unsigned bits = 0;        // bits of each packed integer (0: every value is the minimum)
    double low = 0, high = 1; // the values' range as the file declares it
    bool has_range = false;
};

struct E57Limits {
    bool given = false;
    double low = 0, high = 0;
};

struct E57Scan {
    std::string name;                 // empty when the file gives none
    bool has_pose = false;
    double rotation[4] = {1, 0, 0, 0};     // quaternion w, x, y, z
    double translation[3] = {0, 0, 0};
    uint64_t section = 0;             // physical offset of the points' binary section
    uint64_t section_at = 0;          // where its XML element starts, for messages
    uint64_t records = 0;
    std::vector<E57Field> fields;     // in the order of their bytestreams
    E57Limits colour[3];              // from colorLimits: red, green, blue
    E57Limits intensity;              // from intensityLimits
};

// Reads the scans of /data3D in file order. False, with a message naming the byte offset, when a
// scan's description cannot be used.
bool read_e57_scans(const E57File& e57, const E57Xml& xml, std::vector<E57Scan>& scans,
                    std::string& error);

// The index of the field of that name, or -1.
int e57_field_index(const E57Scan& scan, const char* name);
