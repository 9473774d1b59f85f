// tests/laz_reader_test.cpp: the LAZ container and the pointwise items (point formats 0 to 5) on
// real files from other programs, checked against the records an independent decoder reads from
// them, and on those files broken the ways damaged files break.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cloudio/laz/laz_reader.h"
#include "cloudio/core/little_endian.h"

namespace {

const std::string test_data = KORVAN_TEST_DATA;
const std::string shared_scans = KORVAN_SHARED_SCANS;

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the records of a file come to: their count, an FNV-1a hash over all their bytes, and a
// few of them in hex.
struct Records {
    uint64_t count = 0;
    size_t length = 0;
    uint32_t hash = 0x811c9dc5u;
    std::vector<std::string> hex;   // every record's, for the small files
};

void take_record(const unsigned char* record, size_t length, void* context)
{
    Records& r = *static_cast<Records*>(context);
    r.length = length;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        r.hash = (r.hash ^ record[i]) * 0x01000193u;
        hex += digits[record[i] >> 4];
        hex += digits[record[i] & 15];
    }
    r.hex.push_back(hex);
    ++r.count;
}

bool decode(const std::string& bytes, Records& records, std::string& error)
{
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file) {
        error = "fmemopen failed";
        return false;
    }
    bool ok = read_laz_records(file, "in.laz", take_record, &records, error);
    std::fclose(file);
    return ok;
}

// The records another decoder (laz-perf) reads from each file: count, record length, FNV-1a 32
// over all records, and records 0, 1, count / 2 and count - 1.
struct Expected {
    const char* file;
    bool in_repository;   // else beside the checkout, in ../shared/scans
    uint64_t count;
    size_t length;
    uint32_t hash;
    const char* records[4];
};

const char* const point_format_3[4] = {
    "e800cc03af830f059ea800008f004901f7849e1cde60a94226f40d4144004d005800",
    "a1d3cb03e29a0f055fae000012005101f5809e1cc234559f2bf40d41360042004400",
    "efb4cb039f1c140568b400004d000901ff7ca31c0a6a83f6ee4e0e41d700d000da00",
    "0d82cc0300f1150598a5000074004901097ca61c1182219d697d0e418a006b008800"};

const Expected expected_files[] = {
    // LASzip 2.0 (pointwise chunks, item version 2), and the same points through other writers.
    {"laszip-generated.laz", true, 1065, 34, 0x6cb86e9c, {}},
    {"liblas-generated.laz", false, 1065, 34, 0x6cb86e9c, {}},
    {"laszip-generated_with2bytespadding.laz", false, 1065, 34, 0x6cb86e9c, {}},
    // LASzip 1.2 (one chunk of all points, item version 1): the independent decoder refuses it,
    // and its points are those of laszip-generated.laz.
    {"simple-laszip-compressor-version-1.2r0.laz", true, 1065, 34, 0x6cb86e9c, {}},
    // Point format 1 in three chunks of 50000 points.
    {"split-1.laz", true, 122893, 28, 0xed76e6ce,
     {"50020000b304000096fdffffd6004900000000000000000000000000",
      "73030000c50a00009efdffff82004900000000000000000000000000",
      "15e0ffffecf50000ea35000020054900000000000000000000000000",
      "8edeffff9feb000014d40000bc064900000000000000000000000000"}},
    {"faceraster_numerical_imprecision.laz", false, 18074, 34, 0x28910ace,
     {"6147180415cd2625c30f000003010902f5013201d131eec4d150b241000000000000",
      "6447180409cd2625c20f000022014902f5013201acb9eec4d150b241000000000000",
      "254b1804c3cc2625b00f000001014902f4013101de78063dd150b241000000000000",
      "ce4718049ecd2625be0f000028014902f50132013329e8c4d150b241000000000000"}},
    // Layered chunks through the same container: COPC (65 and 15 chunks of variable size, more
    // than the workers hold at once) and LAS 1.4 with NIR and extra bytes.
    {"1.2-with-color.copc.laz", true, 1065, 36, 0x4baec795,
     {"983cfeff5be0fcff4fe5ffff7c001140017c18fc9e1c14b1f7914cf40d4164005e007a00",
      "6112fefff921fdff52e3ffff93001100027c24fa9e1c591dff494ff40d41400046004a00",
      "4510000024160300a8e3ffff74001140017cdc05a61c1182219d697d0e418a006b008800",
      "c28b01009e670200fde1ffff27001100027c71fba51cdd292c9ac5710e41a4008c009900"}},
    {"lone-star.copc.laz", false, 518862, 30, 0xf738bcda,
     {"64a1ffff0c430000869bffffbc0311400000000000000000000000000000",
      "d4a0ffff1d430000709bffff9f0211400000000000000000000000000000",
      "72d20000e1e600000bb8ffffc10311400000000000000000000000000000",
      "b6ce000074a900005db3ffffd20211400000000000000000000000000000"}},
    {"las_with_several_extra_byte_bloc.laz", false, 697721, 41, 0xbab757bc,
     {"9dc6e30254cd88275b290000b1032240010081f62f00c439f395d647b741004a005700480058000f06",
      "93c6e3024ecd88276e290000b8032240010080f62f00bbeef495d647b7410067007200650060000f06",
      "89cfe302d5ee8827e2290000cd07114002003ef82f00ca0a5194d647b7410057006300590080001002",
      "f20ce402fd968827fd260000310511400200d8f32f006d186996d647b74100710073006e0085000f09"}},
};

const Expected& expected_for(const std::string& file)
{
    for (const Expected& e : expected_files)
        if (file == e.file)
            return e;
    return expected_files[0];
}

void expect_records(const Records& got, const Expected& e)
{
    EXPECT_EQ(got.count, e.count);
    EXPECT_EQ(got.length, e.length);
    EXPECT_EQ(got.hash, e.hash) << std::hex << got.hash;
    const char* const* wanted = e.records[0] ? e.records : point_format_3;
    if (got.count != e.count)
        return;
    const uint64_t at[4] = {0, 1, e.count / 2, e.count - 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.hex[at[i]], wanted[i]) << "record " << at[i];
}

TEST(LazReader, RealFilesDecodeToTheRecordsAnotherDecoderReads)
{
    for (const Expected& e : expected_files) {
        SCOPED_TRACE(e.file);
        std::string path = (e.in_repository ? test_data : shared_scans) + "/" + e.file;
        std::string bytes = file_bytes(path);
        if (bytes.empty() && !e.in_repository)
            continue;   // the shared scans are not beside this checkout
        ASSERT_FALSE(bytes.empty()) << path;
        Records got;
        std::string error;
        ASSERT_TRUE(decode(bytes, got, error)) << error;
        expect_records(got, e);
    }
}

// Offsets in the test files.
struct Layout {
    uint32_t point_offset;
    uint64_t table;
};

Layout layout_of(const std::string& bytes)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t point_offset = le_u32(b + 96);
    return {point_offset, le_u64(b + point_offset)};
}

void put_u32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

void put_u64(std::string& bytes, size_t at, uint64_t v)
{
    put_u32(bytes, at, uint32_t(v));
    put_u32(bytes, at + 4, uint32_t(v >> 32));
}

TEST(LazReader, ChunksWithoutAUsableTableAreReadOneAfterAnother)
{
    // Pointwise chunks of 50000 points, found where the last one ended; layered chunks of
    // variable size (COPC), found by their own layer sizes, holding the counts they store.
    for (const Expected* e : {&expected_for("split-1.laz"), &expected_for("1.2-with-color.copc.laz")}) {
        SCOPED_TRACE(e->file);
        const std::string file = file_bytes(test_data + "/" + e->file);
        ASSERT_FALSE(file.empty());
        const Layout l = layout_of(file);
        std::string interrupted = file, outside = file, at_end = file, no_tail = file;
        // A writer interrupted before the table leaves the offset pointing at itself.
        put_u64(interrupted, l.point_offset, l.point_offset);
        put_u64(outside, l.point_offset, file.size() + 100);
        // A writer that could not seek back puts -1 there and the offset in the last 8 bytes.
        put_u64(at_end, l.point_offset, ~uint64_t(0));
        at_end += std::string(8, '\0');
        put_u64(at_end, at_end.size() - 8, l.table);
        put_u64(no_tail, l.point_offset, ~uint64_t(0));
        for (const std::string* bytes : {&interrupted, &outside, &at_end, &no_tail}) {
            SCOPED_TRACE(bytes - &interrupted);
            Records got;
            std::string error;
            ASSERT_TRUE(decode(*bytes, got, error)) << error;
            expect_records(got, *e);
        }
    }
}

TEST(LazReader, BrokenFilesEndWithTheByteOffsetOfTheFault)
{
    const std::string split = file_bytes(test_data + "/split-1.laz");
    const std::string small = file_bytes(test_data + "/laszip-generated.laz");
    const std::string old = file_bytes(test_data + "/simple-laszip-compressor-version-1.2r0.laz");
    ASSERT_FALSE(split.empty() || small.empty() || old.empty());
    const Layout l = layout_of(split);
    const Layout s = layout_of(small);
    // The LASzip record's payload in laszip-generated.laz (one user record before it).
    const size_t record = 227 + 54;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    std::vector<Case> cases;
    auto with = [](std::string bytes, size_t at, uint64_t value, int width) {
        if (width == 8)
            put_u64(bytes, at, value);
        else if (width == 4)
            put_u32(bytes, at, uint32_t(value));
        else
            bytes[at] = char(value), bytes[at + 1] = char(value >> 8);
        return bytes;
    };
    cases.push_back({"chunk table lists 2^31 chunks", with(split, l.table + 4, 1u << 31, 4),
                     "byte offset " + std::to_string(l.table + 4) + ": the chunk table lists 2147483648"});
    cases.push_back({"chunk table version", with(split, l.table, 1, 4),
                     "byte offset " + std::to_string(l.table) + ": the chunk table has version 1"});
    cases.push_back({"chunk table cut", split.substr(0, l.table + 10),
                     "the chunk table ends inside chunk 1 of 3"});
    cases.push_back({"more points than the chunks hold", with(split, 107, 200000, 4),
                     "hold 150000 points, fewer than the 200000"});
    cases.push_back({"1.2 file cut inside its points", old.substr(0, 9000),
                     "the compressed points end early"});
    cases.push_back({"no table and cut", with(split, l.point_offset, l.point_offset, 8).substr(0, 300000),
                     "byte offset 300000: chunk 2 of 3"});
    const std::string copc = file_bytes(test_data + "/1.2-with-color.copc.laz");
    const Layout p = layout_of(copc);
    cases.push_back({"layered, no table and cut",
                     with(copc, p.point_offset, p.point_offset, 8).substr(0, 20000), "byte offset 20000: chunk 41: the layered LAZ chunk ends"});
    cases.push_back({"coder", with(small, record + 2, 1, 2), "the LASzip coder 1"});
    cases.push_back({"compressor", with(small, record, 7, 2), "the LASzip compressor 7"});
    cases.push_back({"item version", with(small, record + 34 + 4, 3, 2), "the POINT10 item has version 3"});
    cases.push_back({"items against record length", with(small, 105, 36, 2),
                     "add up to 34 bytes a point, but the header's point records are 36"});
    cases.push_back({"item count", with(small, record + 32, 5000, 2), "lists 5000 items"});
    // A cut inside the only chunk: the table, after the points, is gone too.
    cases.push_back({"cut inside the chunk", small.substr(0, s.table - 5000),
                     "byte offset " + std::to_string(s.table - 5000) + ": chunk 1 of 1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records got;
        std::string error;
        EXPECT_FALSE(decode(c.bytes, got, error));
        EXPECT_NE(error.find("in.laz: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(LazReader, AFileWithoutPointsReadsEmpty)
{
    std::string small = file_bytes(test_data + "/laszip-generated.laz");
    ASSERT_FALSE(small.empty());
    put_u32(small, 107, 0);
    Records got;
    std::string error;
    ASSERT_TRUE(decode(small, got, error)) << error;
    EXPECT_EQ(got.count, 0u);
    // Fewer points than the chunk holds: the rest of the chunk is not read.
    put_u32(small, 107, 10);
    ASSERT_TRUE(decode(small, got, error)) << error;
    ASSERT_EQ(got.count, 10u);
    EXPECT_EQ(got.hex[0], point_format_3[0]);
    EXPECT_EQ(got.hex[1], point_format_3[1]);
}

}  // namespace
