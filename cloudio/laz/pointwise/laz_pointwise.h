// cloudio/laz/pointwise/laz_pointwise.h: a pointwise LASzip chunk decoded a piece at a time, for chunks too
// large to hold at once (a file written without chunks is one chunk of all its points).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cloudio/laz/coding/laz_chunk.h"

struct PointwiseStream;

// True when every item is one the pointwise decoder reads (types, versions and sizes); else a
// message saying which is not.
bool pointwise_items_supported(const LazItem* items, int item_count, std::string& error);

PointwiseStream* open_pointwise_stream(const LazItem* items, int item_count, size_t record_length);
void close_pointwise_stream(PointwiseStream* stream);

// Starts a chunk at data (size bytes at most): its first point, stored raw, goes to first_record.
bool start_pointwise_chunk(PointwiseStream& stream, const unsigned char* data, size_t size,
                           unsigned char* first_record, uint64_t& error_at, std::string& error);

// The chunk's next count points into records. error_at is relative to the chunk's data.
bool next_pointwise_records(PointwiseStream& stream, uint32_t count, unsigned char* records,
                            uint64_t& error_at, std::string& error);

// The bytes of the chunk read so far; at the chunk's end, its length.
size_t pointwise_bytes_used(const PointwiseStream& stream);
