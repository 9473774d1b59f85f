// cloudio/laz/laz_container.h: the LASzip container around the chunks: its record in the file's
// variable-length records (compressor, coder, items, chunk size) and the chunk table after the
// points, every count and size checked against the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cloudio/core/las_header.h"
#include "cloudio/laz/coding/laz_chunk.h"

static const uint16_t compressor_pointwise = 1;
static const uint16_t compressor_pointwise_chunked = 2;
static const uint16_t compressor_layered_chunked = 3;
static const uint32_t variable_chunks = 0xFFFFFFFFu;

struct LazSetup {
    uint16_t compressor = 0;
    uint16_t coder = 0;
    int version_major = 0, version_minor = 0, version_revision = 0;
    uint32_t chunk_size = 0;
    std::vector<LazItem> items;
    bool layered = false;
};

// Where the file is and what it holds.
struct LazFile {
    std::FILE* file = nullptr;
    int64_t base = 0;          // the file position of offset 0
    uint64_t size = 0;         // bytes from offset 0 to the end of the file
    const std::string* name = nullptr;
};

// Copies n bytes from offset; false when they are not all in the file.
bool read_at(const LazFile& f, uint64_t offset, unsigned char* to, size_t n);

// The LASzip record's fields, checked against each other and against the header.
bool parse_laszip_record(const LaszipRecord& record, const LasHeader& header,
                         const std::string& name, LazSetup& setup, std::string& error);

// "LASzip 2.0r1, pointwise chunks of 50000 points; items POINT10 v2, ..."
std::string describe_setup(const LazSetup& setup);

// One chunk: where its bytes are, how many points it holds and how many of them to hand over.
struct ChunkPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t count = 0;
    uint32_t deliver = 0;
};

// The chunk table, or why there is none to use. false with an error when the file is corrupt;
// true with usable = false when the table is missing and the chunks must be found one by one.
bool read_chunk_table(const LazFile& f, const LasHeader& header, const LazSetup& setup,
                      uint64_t chunks_start, uint64_t table_offset,
                      std::vector<ChunkPlace>& chunks, bool& usable, std::string& error);
