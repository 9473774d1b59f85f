// cloudio/laz/layered/laz_layered.h: layered LAZ chunks (point formats 6 to 10) decoded with some fields
// left out. The layers are independent streams, so the fields kept come out exactly as
// decode_layered_chunk gives them.
#pragma once

#include "cloudio/laz/coding/laz_chunk.h"

enum LayeredField : uint32_t {
    layered_gps_time = 1u << 0,
    layered_user_data = 1u << 1,
    layered_scan_angle = 1u << 2,
    layered_point_source = 1u << 3,
    layered_nir = 1u << 4,
    layered_extra_bytes = 1u << 5,
    layered_wave_packet = 1u << 6,
};

// The fields a reader of positions, intensity, classification, flags and colour never looks at.
static const uint32_t layered_fields_unused_for_points =
    layered_gps_time | layered_user_data | layered_scan_angle | layered_point_source |
    layered_nir | layered_extra_bytes | layered_wave_packet;

// As decode_layered_chunk, but the fields in `skipped` are not decoded: every record of the
// chunk keeps the chunk's first point's value for them.
bool decode_layered_chunk_skipping(const unsigned char* data, size_t size, const LazItem* items,
                                   int item_count, uint32_t count, unsigned char* records,
                                   size_t record_length, uint32_t skipped, uint32_t& decoded,
                                   uint64_t& error_at, std::string& error);

// The bytes a layered chunk takes (its first point, point count, layer sizes and layers), for
// finding the next chunk where a file has no chunk table. False, with the offset, when data ends
// first. A writer stores the layer sizes of a one-point chunk too.
bool layered_chunk_length(const unsigned char* data, size_t size, const LazItem* items,
                          int item_count, size_t record_length, uint64_t& length,
                          uint64_t& error_at, std::string& error);
