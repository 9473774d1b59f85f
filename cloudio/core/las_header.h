// cloudio/core/las_header.h: what the LAS and LAZ readers share: the public header, the
// variable-length records up to the points, and turning one point record into a point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudio/core/byte_reader.h"

struct LasHeader {
    int major = 0, minor = 0;
    uint16_t header_size = 0;
    uint32_t point_offset = 0;
    uint32_t vlr_count = 0;
    int format_byte = 0;
    int format = 0;              // without LASzip's compression bits
    uint16_t record_length = 0;
    uint64_t point_count = 0;
    uint64_t first_evlr = 0;     // LAS 1.4: where the extended records start (0: none)
    double scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0};
    bool compressed = false;     // the point format byte carries LASzip's compression bits
};

// The LASzip record, when the file carries one.
struct LaszipRecord {
    bool found = false;
    uint64_t at = 0;             // offset of its payload
    std::vector<unsigned char> payload;
};

// Reads and checks the public header, leaving the reader at its end.
bool read_las_header(ByteReader& reader, const std::string& name, LasHeader& header,
                     std::string& error);

// Reads past the variable-length records up to the point data, keeping the LASzip record.
bool read_las_records(ByteReader& reader, const std::string& name, const LasHeader& header,
                      LaszipRecord& laszip, std::string& error);

// How a point record of the file's format becomes a point.
struct LasPointLayout {
    int format = 0;
    size_t core_size = 0;        // the bytes the format needs before any extra bytes
    size_t colour_at = 0;        // where its colour starts (0 when it has none)
    unsigned char withheld_mask = 0;
    double scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0};
};

// Checks the point format and record length, fills the layout and the summary's format fields
// (version_prefix is "LAS" or "LAZ").
bool start_las_points(const LasHeader& header, const char* version_prefix, LasPointLayout& layout,
                      ImportSummary& summary, std::string& error, const std::string& name);

// Hands one record over as a point (or counts it as withheld).
void deliver_las_record(const unsigned char* record, const LasPointLayout& layout,
                        const ImportCallbacks& callbacks, ImportSummary& summary);
