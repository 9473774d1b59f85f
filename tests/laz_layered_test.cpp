// tests/laz_layered_test.cpp: the layered LAZ chunk decoder (point formats 6 to 10) on real files
// from other programs, checked against the records an independent decoder reads from them, and
// on chunks broken in the ways corrupt files break them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cloudio/laz_arith.h"
#include "cloudio/laz_layered.h"
#include "cloudio/little_endian.h"

namespace
{

struct Chunk {
    uint64_t start = 0, size = 0;
};

// What the test needs of a LAZ file: its bytes, the LASzip item list and the chunks' byte ranges
// from the chunk table.
struct LazFile {
    std::vector<unsigned char> bytes;
    std::vector<LazItem> items;
    uint16_t record_length = 0;
    uint64_t point_count = 0;
    uint32_t chunk_points = 0;
    std::vector<Chunk> chunks;
};

std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool load_laz(const std::string& path, LazFile& f)
{
    f.bytes = file_bytes(path);
    const unsigned char* h = f.bytes.data();
    if (f.bytes.size() < 375)
        return false;
    uint32_t point_offset = le_u32(h + 96);
    f.record_length = le_u16(h + 105);
    f.point_count = h[25] >= 4 ? le_u64(h + 247) : le_u32(h + 107);
    size_t at = le_u16(h + 94);
    for (uint32_t i = 0, n = le_u32(h + 100); i < n; ++i) {
        uint16_t length = le_u16(h + at + 20);
        if (le_u16(h + at + 18) == 22204) {
            const unsigned char* v = h + at + 54;
            f.chunk_points = le_u32(v + 12);
            for (int k = 0, items = le_u16(v + 32); k < items; ++k)
                f.items.push_back(
                    {le_u16(v + 34 + 6 * k), le_u16(v + 36 + 6 * k), le_u16(v + 38 + 6 * k)});
        }
        at += 54 + length;
    }
    uint64_t table = le_u64(h + point_offset);
    uint32_t chunks = le_u32(h + table + 4);
    ArithDecoder d;
    arith_start(d, h + table + 8, f.bytes.size() - table - 8);
    IntegerDecompressor sizes;
    init_integer_decompressor(sizes, 32, 2);
    int32_t points = 0, bytes = 0;
    uint64_t start = point_offset + 8;
    for (uint32_t i = 0; i < chunks; ++i) {
        if (f.chunk_points == 0xFFFFFFFFu)
            points = decompress_integer(d, sizes, points, 0);
        bytes = decompress_integer(d, sizes, bytes, 1);
        f.chunks.push_back({start, uint32_t(bytes)});
        start += uint32_t(bytes);
    }
    return !f.items.empty() && !d.overrun && start <= table;
}

// Every record of the file, chunk after chunk.
std::vector<unsigned char> decode_file(const LazFile& f, uint32_t skipped, std::string& error)
{
    std::vector<unsigned char> records(f.point_count * f.record_length);
    uint64_t done = 0;
    for (const Chunk& c : f.chunks) {
        uint32_t room = uint32_t(f.point_count - done), decoded = 0;
        uint64_t error_at = 0;
        if (!decode_layered_chunk_skipping(f.bytes.data() + c.start, c.size, f.items.data(),
                                           int(f.items.size()), room,
                                           records.data() + done * f.record_length, f.record_length,
                                           skipped, decoded, error_at, error))
            return {};
        done += decoded;
    }
    if (done != f.point_count)
        error = std::to_string(done) + " points decoded";
    return records;
}

uint32_t fnv1a32(const std::vector<unsigned char>& bytes)
{
    uint32_t hash = 0x811c9dc5u;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 0x01000193u;
    return hash;
}

std::string record_hex(const std::vector<unsigned char>& records, size_t length, uint64_t i)
{
    std::string hex;
    char two[3];
    for (size_t k = 0; k < length; ++k) {
        std::snprintf(two, sizeof two, "%02x", records[i * length + k]);
        hex += two;
    }
    return hex;
}

struct RealFile {
    const char* path;
    bool in_repository; // else in the shared scans beside the checkout
    uint64_t points;
    uint16_t record_length;
    uint32_t checksum; // FNV-1a over all records, as the independent decoder read them
    int32_t min[3], max[3];
    struct Record {
        uint64_t index;
        const char* hex;
    } records[2];
};

// Expected values read by laz-perf (a WASM build of an independent LAZ decoder).
const RealFile real_files[] = {
    {"1.2-with-color.copc.laz", true, 1065, 36, 0x4baec795,
     {-168135, -231786, -8989}, {168135, 231787, 8990},
     {{1, "6112fefff921fdff52e3ffff93001100027c24fa9e1c591dff494ff40d41400046004a00"},
      {1064, "c28b01009e670200fde1ffff27001100027c71fba51cdd292c9ac5710e41a4008c009900"}}},
    {"lone-star.copc.laz", false, 518862, 30, 0xf738bcda,
     {-64881, -81519, -31358}, {64882, 81520, 31359},
     {{259431, "72d20000e1e600000bb8ffffc10311400000000000000000000000000000"},
      {518861, "b6ce000074a900005db3ffffd20211400000000000000000000000000000"}}},
    {"las_with_several_extra_byte_bloc.laz", false, 697721, 41, 0xbab757bc,
     {48464936, 663262973, 9965}, {48499999, 663299999, 12042},
     {{348860, "89cfe302d5ee8827e2290000cd07114002003ef82f00ca0a5194d647b7410057006300590080001002"},
      {697720, "f20ce402fd968827fd260000310511400200d8f32f006d186996d647b74100710073006e0085000f09"}}},
};

// The shared scans sit beside the checkout; KORVAN_SHARED_SCANS names them elsewhere.
std::string file_path(const RealFile& r)
{
    const char* shared = std::getenv("KORVAN_SHARED_SCANS");
    return std::string(r.in_repository ? KORVAN_TEST_DATA
                           : shared    ? shared
                                       : KORVAN_SHARED_SCANS) +
        "/" + r.path;
}

bool have_file(const std::string& path)
{
    return std::ifstream(path).good();
}

TEST(LazLayered, RealFilesDecodeToTheRecordsAnIndependentDecoderReads)
{
    for (const RealFile& r : real_files) {
        SCOPED_TRACE(r.path);
        std::string path = file_path(r);
        if (!r.in_repository && !have_file(path)) {
            std::printf("skipped %s: no shared scans beside the checkout\n", r.path);
            continue;
        }
        LazFile f;
        ASSERT_TRUE(load_laz(path, f));
        ASSERT_EQ(f.point_count, r.points);
        ASSERT_EQ(f.record_length, r.record_length);
        std::string error;
        std::vector<unsigned char> records = decode_file(f, 0, error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(fnv1a32(records), r.checksum);
        for (const RealFile::Record& rec : r.records) {
            EXPECT_EQ(record_hex(records, r.record_length, rec.index), rec.hex) << rec.index;
        }
        int32_t min[3] = {INT32_MAX, INT32_MAX, INT32_MAX},
                max[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
        for (uint64_t i = 0; i < r.points; ++i)
            for (int k = 0; k < 3; ++k) {
                int32_t v = le_i32(records.data() + i * r.record_length + 4 * k);
                min[k] = std::min(min[k], v);
                max[k] = std::max(max[k], v);
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(min[k], r.min[k]) << k;
            EXPECT_EQ(max[k], r.max[k]) << k;
        }
    }
}

// Byte ranges of a point format 7 or 8 record that a skipped field occupies.
struct FieldBytes {
    uint32_t field;
    size_t at, size; // size 0: to the record's end (extra bytes)
};

TEST(LazLayered, SkippedFieldsKeepTheChunksFirstValueAndTheRestDecodesTheSame)
{
    const FieldBytes point14_fields[] = {{layered_gps_time, 22, 8},   {layered_user_data, 17, 1},
                                         {layered_scan_angle, 18, 2}, {layered_point_source, 20, 2},
                                         {layered_nir, 36, 2},        {layered_extra_bytes, 38, 0}};
    for (const RealFile* r : {&real_files[0], &real_files[2]}) {
        SCOPED_TRACE(r->path);
        std::string path = file_path(*r);
        if (!have_file(path))
            continue;
        LazFile f;
        ASSERT_TRUE(load_laz(path, f));
        std::string error;
        std::vector<unsigned char> full = decode_file(f, 0, error);
        std::vector<unsigned char> lean = decode_file(f, layered_fields_unused_for_points, error);
        ASSERT_EQ(error, "");
        std::vector<bool> skipped(f.record_length, false);
        for (const FieldBytes& field : point14_fields)
            for (size_t k = field.at; k < (field.size ? field.at + field.size : f.record_length);
                 ++k)
                if (k < f.record_length)
                    skipped[k] = true;
        size_t length = f.record_length, differing = 0;
        for (uint64_t i = 0; i < f.point_count; ++i) {
            for (size_t k = 0; k < length; ++k) {
                unsigned char got = lean[i * length + k];
                if (!skipped[k]) {
                    ASSERT_EQ(got, full[i * length + k]) << "record " << i << " byte " << k;
                } else if (got != full[i * length + k]) {
                    ++differing;
                }
            }
        }
        // Each chunk's records repeat its first record's skipped bytes.
        uint64_t index = 0;
        for (const Chunk& c : f.chunks) {
            uint32_t points = le_u32(f.bytes.data() + c.start + length);
            for (uint32_t p = 0; p < points; ++p)
                for (size_t k = 0; k < length; ++k) {
                    if (skipped[k]) {
                        ASSERT_EQ(lean[(index + p) * length + k], lean[index * length + k]);
                    }
                }
            index += points;
        }
        EXPECT_GT(differing, 0u) << "the skipped fields never change in this file";
    }
}

void set_u32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

std::vector<unsigned char> largest_chunk(const LazFile& f)
{
    Chunk largest;
    for (const Chunk& c : f.chunks)
        if (c.size > largest.size)
            largest = c;
    return std::vector<unsigned char>(f.bytes.begin() + long(largest.start),
                                      f.bytes.begin() + long(largest.start + largest.size));
}

// The largest chunk of the format 7 file: its first point raw (36 bytes), its point count, ten
// layer sizes (nine of POINT14, one of RGB14), then the layers from byte 80.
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
    LazFile f;
    ASSERT_TRUE(load_laz(std::string(KORVAN_TEST_DATA) + "/1.2-with-color.copc.laz", f));
    std::vector<unsigned char> chunk = largest_chunk(f);
    uint32_t points = le_u32(chunk.data() + 36);
    ASSERT_GT(points, 10u);
    std::vector<unsigned char> records(size_t(points) * f.record_length);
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
        EXPECT_FALSE(decode_layered_chunk(
            bytes.data(), bytes.size(), f.items.data(), int(f.items.size()),
            b.room ? b.room : points, records.data(), f.record_length, decoded, error_at, error));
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

// Corrupt bytes anywhere in a chunk: the decoder stays inside the chunk and the records it was
// given room for (the sanitizer build checks the reads), and never claims more points.
TEST(LazLayered, CorruptBytesNeverReachPastTheChunkOrTheRecords)
{
    LazFile f;
    ASSERT_TRUE(load_laz(std::string(KORVAN_TEST_DATA) + "/1.2-with-color.copc.laz", f));
    std::vector<unsigned char> chunk = largest_chunk(f);
    uint32_t points = le_u32(chunk.data() + 36);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes = chunk;
        for (int k = 0, flips = 1 + round % 8; k < flips; ++k)
            bytes[next() % bytes.size()] = uint8_t(next() >> 24);
        if (round % 3 == 0)
            bytes.resize(next() % bytes.size());
        std::vector<unsigned char> records(size_t(points) * f.record_length);
        uint32_t decoded = 0;
        uint64_t error_at = 0;
        std::string error;
        bool ok =
            decode_layered_chunk(bytes.data(), bytes.size(), f.items.data(), int(f.items.size()),
                                 points, records.data(), f.record_length, decoded, error_at, error);
        if (ok) {
            EXPECT_LE(decoded, points);
        } else {
            EXPECT_LE(error_at, bytes.size()) << error;
        }
    }
}

} // namespace
