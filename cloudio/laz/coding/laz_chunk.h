// cloudio/laz/coding/laz_chunk.h: decoding one LASzip chunk into uncompressed LAS point records; the
// pointwise items (point formats 0 to 5) in laz_pointwise.cpp, the layered ones (6 to 10) in
// laz_layered.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One item of the LASzip record's item list.
struct LazItem {
    uint16_t type;
    uint16_t size;
    uint16_t version;
};

// Item types as LASzip numbers them.
enum LazItemType : uint16_t {
    laz_byte = 0,
    laz_short = 1,
    laz_int = 2,
    laz_long = 3,
    laz_float = 4,
    laz_double = 5,
    laz_point10 = 6,
    laz_gpstime11 = 7,
    laz_rgb12 = 8,
    laz_wavepacket13 = 9,
    laz_point14 = 10,
    laz_rgb14 = 11,
    laz_rgbnir14 = 12,
    laz_wavepacket14 = 13,
    laz_byte14 = 14,
};

// The chunk decoders below share these rules:
// - data/size: the chunk's bytes exactly (the container gives each chunk its own range; when it
//   cannot know where a chunk ends it passes everything up to the end of the point data, so a
//   decoder must not assume size is the chunk's exact length);
// - items/item_count: the LASzip record's item list, in record order; the items' sizes add up
//   to record_length (the container checks this before calling);
// - count: the most points the chunk may hold (the chunk size, or the points left in the file
//   when fewer); records has room for count * record_length bytes;
// - decoded: the number of points the chunk held and that were written to records, each laid out
//   as the uncompressed LAS file holds it (a layered chunk stores its own count, which must not
//   exceed count; a pointwise chunk decodes exactly count);
// - used (pointwise only): the bytes of data the chunk took, so that a container without a chunk
//   table can find the next chunk;
// - false with a message and error_at (a byte offset relative to data) on corrupt data, e.g. a
//   decoder that reads past size. Message text without the file name or offset: the container
//   adds "NAME: byte offset N: ".
// Both are thread-safe: all model state is local to the call.
bool decode_pointwise_chunk(const unsigned char* data, size_t size, const LazItem* items,
                            int item_count, uint32_t count, unsigned char* records,
                            size_t record_length, uint32_t& decoded, size_t& used,
                            uint64_t& error_at, std::string& error);
bool decode_layered_chunk(const unsigned char* data, size_t size, const LazItem* items,
                          int item_count, uint32_t count, unsigned char* records,
                          size_t record_length, uint32_t& decoded, uint64_t& error_at,
                          std::string& error);
