// tests/laz_layered_test.cpp: layered LAZ (point formats 6 to 10: COPC and LAS 1.4 files from
// other programs) read through the LAZ container, checked against the records an independent
// decoder reads from them; and single chunks broken the ways corrupt files break them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cloudio/cloud_import.h"
#include "cloudio/laz/layered/laz_layered.h"
#include "cloudio/laz/laz_reader.h"
#include "cloudio/core/little_endian.h"

namespace {

std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct RealFile {
    const char* path;
    bool in_repository;   // else in the shared scans beside the checkout
    uint64_t points;
    uint16_t record_length;
    uint32_t checksum;    // FNV-1a over all records
    int32_t min[3], max[3];
    size_t colour_at;     // 0: no colour
};

// As laz-perf (a WASM build of an independent LAZ decoder) reads them.
const RealFile real_files[] = {
    {"1.2-with-color.copc.laz", true, 1065, 36, 0x4baec795,
     {-168135, -231786, -8989}, {168135, 231787, 8990}, 30},
    {"lone-star.copc.laz", false, 518862, 30, 0xf738bcda,
     {-64881, -81519, -31358}, {64882, 81520, 31359}, 0},
    {"las_with_several_extra_byte_bloc.laz", false, 697721, 41, 0xbab757bc,
     {48464936, 663262973, 9965}, {48499999, 663299999, 12042}, 30},
};

// The shared scans sit beside the checkout; KORVAN_SHARED_SCANS names them elsewhere.
std::string file_path(const RealFile& r)
{
    const char* shared = std::getenv("KORVAN_SHARED_SCANS");
    std::string folder = r.in_repository ? KORVAN_TEST_DATA : shared ? shared : KORVAN_SHARED_SCANS;
    return folder + "/" + r.path;
}

void take_record(const unsigned char* record, size_t length, void* context)
{
    auto& records = *static_cast<std::vector<unsigned char>*>(context);
    records.insert(records.end(), record, record + length);
}

void take_point(const ImportedPoint& point, void* context)
{
    static_cast<std::vector<ImportedPoint>*>(context)->push_back(point);
}

// Every record in full, then the points as korvan-cloud convert reads them (the layers it does
// not use left out): the same points, each once, in file order.
TEST(LazLayered, CopcAndLas14FilesGiveEveryPointOnceAsTheirRecordsHoldIt)
{
    for (const RealFile& r : real_files) {
        SCOPED_TRACE(r.path);
        std::string path = file_path(r);
        std::vector<unsigned char> bytes = file_bytes(path);
        if (bytes.empty() && !r.in_repository) {
            std::printf("skipped %s: no shared scans beside the checkout\n", r.path);
            continue;
        }
        ASSERT_FALSE(bytes.empty()) << path;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        std::vector<unsigned char> records;
        std::string error;
        bool ok = read_laz_records(file, path, take_record, &records, error);
        std::fclose(file);
        ASSERT_TRUE(ok) << error;
        size_t length = r.record_length;
        ASSERT_EQ(records.size(), r.points * length);
        uint32_t hash = 0x811c9dc5u;
        for (unsigned char b : records)
            hash = (hash ^ b) * 0x01000193u;
        EXPECT_EQ(hash, r.checksum) << std::hex << hash;
        int32_t min[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
        int32_t max[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
        for (uint64_t i = 0; i < r.points; ++i)
            for (int k = 0; k < 3; ++k) {
                int32_t v = le_i32(records.data() + i * length + 4 * k);
                min[k] = std::min(min[k], v);
                max[k] = std::max(max[k], v);
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(min[k], r.min[k]) << k;
            EXPECT_EQ(max[k], r.max[k]) << k;
        }

        std::vector<ImportedPoint> points;
        ImportSummary summary;
        ASSERT_TRUE(import_file(path, {take_point, nullptr, &points}, summary, error)) << error;
        ASSERT_EQ(points.size(), r.points);
        EXPECT_EQ(summary.withheld, 0u);
        const unsigned char* h = bytes.data();
        for (uint64_t i = 0; i < r.points; ++i) {
            const unsigned char* rec = records.data() + i * length;
            const ImportedPoint& p = points[i];
            for (int k = 0; k < 3; ++k) {
                double v = le_i32(rec + 4 * k) * le_f64(h + 131 + 8 * k) + le_f64(h + 155 + 8 * k);
                ASSERT_EQ((&p.x)[k], v) << "point " << i << " axis " << k;
            }
            ASSERT_EQ(p.intensity, le_u16(rec + 12)) << i;
            ASSERT_EQ(p.classification, rec[16]) << i;
            if (r.colour_at) {
                ASSERT_EQ(p.red, le_u16(rec + r.colour_at)) << i;
                ASSERT_EQ(p.green, le_u16(rec + r.colour_at + 2)) << i;
                ASSERT_EQ(p.blue, le_u16(rec + r.colour_at + 4)) << i;
            }
        }
    }
}

// The items of the format 7 file, and its first chunk: from just after the chunk table's offset
// at the start of the point data up to the table (more than the chunk, as a container without
// the table passes it).
const LazItem copc_items[] = {{laz_point14, 30, 3}, {laz_rgb14, 6, 3}};
const size_t copc_record_length = 36;

std::vector<unsigned char> first_chunk()
{
    std::string path = std::string(KORVAN_TEST_DATA) + "/1.2-with-color.copc.laz";
    std::vector<unsigned char> f = file_bytes(path);
    if (f.size() < 375)
        return {};
    uint32_t point_offset = le_u32(f.data() + 96);
    uint64_t table = le_u64(f.data() + point_offset);
    if (table > f.size() || table < point_offset + 8)
        return {};
    return std::vector<unsigned char>(f.begin() + long(point_offset + 8), f.begin() + long(table));
}

void set_u32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

struct BrokenChunk {
    const char* what;
    size_t keep;    // bytes of the chunk passed (0: all)
    int size_field; // a layer size to replace (-1: none)
    uint32_t size_value;
    bool keep_later_layers; // the bytes taken from that layer go to the next one
    int64_t stored_points;  // the chunk's point count to write (-1: as it is)
    uint32_t room;          // the points the caller makes room for (0: the chunk's own)
    uint64_t error_at;
    const char* message;
};

const BrokenChunk broken_chunks[] = {
    {"ends inside the first point", 20, -1, 0, false, -1, 0, 20, "ends inside its first point"},
    {"ends inside the point count", 38, -1, 0, false, -1, 0, 38,
     "ends inside its first point or its point count"},
    {"ends inside the layer sizes", 50, -1, 0, false, -1, 0, 50, "table of layer sizes"},
    {"no points", 0, -1, 0, false, 0, 0, 36, "holds 0 points"},
    {"more points than the caller expects", 0, -1, 0, false, -1, 5, 36, "at most 5 were expected"},
    {"a layer past the chunk's end", 0, 1, 0xFFFFFFF0u, false, -1, 0, 44,
     "Z layer of the layered LAZ chunk claims"},
    {"a layer past the end of a cut chunk", 400, 0, 390, false, -1, 0, 40,
     "XY layer of the layered LAZ chunk claims 390"},
    {"no XY layer", 0, 0, 0, false, -1, 0, 40, "no XY layer"},
    {"an XY layer too short for its points", 0, 0, 10, true, -1, 0, 90,
     "XY layer of the layered LAZ chunk ends before"},
    {"an RGB layer too short for its points", 0, 9, 2, false, -1, 0, 0,
     "RGB layer of the layered LAZ chunk ends before"},
};

TEST(LazLayered, BrokenChunksFailWithTheOffsetOfWhatIsWrong)
{
    std::vector<unsigned char> chunk = first_chunk();
    ASSERT_GT(chunk.size(), 80u);
    uint32_t points = le_u32(chunk.data() + 36);
    ASSERT_GT(points, 10u);
    std::vector<unsigned char> records(size_t(points) * copc_record_length);
    for (const BrokenChunk& b : broken_chunks) {
        SCOPED_TRACE(b.what);
        std::vector<unsigned char> bytes = chunk;
        uint64_t rgb_layer_at = 80;
        for (int i = 0; i < 9; ++i)
            rgb_layer_at += le_u32(bytes.data() + 40 + 4 * i);
        if (b.size_field >= 0) {
            unsigned char* field = bytes.data() + 40 + 4 * b.size_field;
            uint32_t taken = le_u32(field) - b.size_value;
            set_u32(field, b.size_value);
            if (b.keep_later_layers)
                set_u32(field + 4, le_u32(field + 4) + taken);
        }
        if (b.stored_points >= 0)
            std::memset(bytes.data() + 36, int(b.stored_points), 4);
        if (b.keep)
            bytes.resize(b.keep);
        uint32_t decoded = 99;
        uint64_t error_at = 0;
        std::string error;
        uint32_t room = b.room ? b.room : points;
        EXPECT_FALSE(decode_layered_chunk(bytes.data(), bytes.size(), copc_items, 2, room,
                                          records.data(), copc_record_length, decoded, error_at,
                                          error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
        EXPECT_EQ(error_at, b.error_at ? b.error_at : rgb_layer_at + 2);
        EXPECT_EQ(decoded, 0u);
    }
}

TEST(LazLayered, ItemListsItCannotDecodeAreRefusedByName)
{
    struct Case {
        std::vector<LazItem> items;
        size_t record_length;
        const char* message;
    };
    const Case cases[] = {
        {{{10, 30, 2}}, 30, "POINT14 version 2 is not one"},
        {{{10, 30, 3}, {11, 8, 3}}, 38, "RGB14 of 8 bytes (it has 6)"},
        {{{11, 6, 3}, {10, 30, 3}}, 36, "must start with POINT14"},
        {{{10, 30, 3}, {14, 2, 3}, {14, 2, 3}}, 34, "at most once"},
        {{{10, 30, 3}, {6, 20, 2}}, 50, "holds POINT10, which layered compression does not use"},
        {{{10, 30, 3}, {14, 4, 4}}, 32, "more than the 32-byte point record"},
        {{}, 30, "item list is empty"},
    };
    std::vector<unsigned char> chunk(200, 0), records(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        uint32_t decoded = 0;
        uint64_t error_at = 0;
        std::string error;
        EXPECT_FALSE(decode_layered_chunk(chunk.data(), chunk.size(), c.items.data(),
                                          int(c.items.size()), 1, records.data(), c.record_length,
                                          decoded, error_at, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Without a chunk table the chunks are found one after another: their lengths, from each
// chunk's own table of layer sizes, add up to where the table starts; a chunk cut inside that
// table is an error at the cut.
TEST(LazLayered, ChunkLengthsLeadFromChunkToChunk)
{
    std::string path = std::string(KORVAN_TEST_DATA) + "/1.2-with-color.copc.laz";
    std::vector<unsigned char> f = file_bytes(path);
    ASSERT_GT(f.size(), 375u);
    uint32_t point_offset = le_u32(f.data() + 96);
    uint64_t table = le_u64(f.data() + point_offset);
    uint64_t at = point_offset + 8, points = 0;
    int chunks = 0;
    while (at < table) {
        uint64_t length = 0, error_at = 0;
        std::string error;
        ASSERT_TRUE(layered_chunk_length(f.data() + at, table - at, copc_items, 2,
                                         copc_record_length, length, error_at, error))
            << "chunk " << chunks << ": " << error;
        points += le_u32(f.data() + at + copc_record_length);
        at += length;
        ++chunks;
    }
    EXPECT_EQ(at, table);
    EXPECT_EQ(chunks, 65);
    EXPECT_EQ(points, 1065u);

    uint64_t length = 0, error_at = 0;
    std::string error;
    EXPECT_FALSE(layered_chunk_length(f.data() + point_offset + 8, 60, copc_items, 2,
                                      copc_record_length, length, error_at, error));
    EXPECT_EQ(error_at, 60u);
    EXPECT_NE(error.find("table of layer sizes"), std::string::npos) << error;
}

// Corrupt bytes anywhere in a chunk: the decoder stays inside the chunk and the records it was
// given room for (the sanitizer build checks the reads), and never claims more points.
TEST(LazLayered, CorruptBytesNeverReachPastTheChunkOrTheRecords)
{
    std::vector<unsigned char> chunk = first_chunk();
    ASSERT_GT(chunk.size(), 80u);
    uint32_t points = le_u32(chunk.data() + 36);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes = chunk;
        for (int k = 0, flips = 1 + round % 8; k < flips; ++k)
            bytes[next() % bytes.size()] = uint8_t(next() >> 24);
        if (round % 3 == 0)
            bytes.resize(next() % bytes.size());
        std::vector<unsigned char> records(size_t(points) * copc_record_length);
        uint32_t decoded = 0;
        uint64_t error_at = 0;
        std::string error;
        bool ok = decode_layered_chunk(bytes.data(), bytes.size(), copc_items, 2, points,
                                       records.data(), copc_record_length, decoded, error_at,
                                       error);
        if (ok) {
            EXPECT_LE(decoded, points);
        } else {
            EXPECT_LE(error_at, bytes.size()) << error;
        }
    }
}

} // namespace
