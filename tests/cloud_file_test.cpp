// tests/cloud_file_test.cpp: reading cloud files whole, binding them, and what gets reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "assets/asset_setup.h"
#include "assets/cloud_file.h"
#include "tests/fixtures.h"

namespace {

// Writes small cloud files, loads them and compares the bytes in the buffer, the text collected by
// DebugCapture and the points seen through the bound cloud. The main table varies the header or
// the length around a file of 64 bytes: a header of 16 and three records of 16. DebugCapture is
// created before the load whose report it collects. A bound cloud points into the buffer, so the
// buffer has to stay alive and unchanged while points are read. The later tests look at what a
// load does to old contents, and at paths whose claimed size differs from what can be read.
const std::vector<FixturePoint> three_points = {
    {1.5f, -2.25f, 3.0f, 10, 20, 30, 0},
    {-0.0f, 1e-30f, -7.75f, 255, 0, 128, 0},
    {100.0f, 0.5f, -0.125f, 1, 2, 3, 0},
};

// Cuts the bytes to the size or fills them up with zeros. The parameter is a copy, so the caller's
// bytes stay as they were.
ByteBuffer with_size(ByteBuffer bytes, size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

// Replaces the point count at byte 8 and the offset of the first point at byte 12 and leaves the
// records alone, so a header can promise more than the file holds.
ByteBuffer with_header(ByteBuffer bytes, uint32_t count, uint32_t points)
{
    put_u32(bytes, 8, count);
    put_u32(bytes, 12, points);
    return bytes;
}

// The same three points with every uninterpreted byte set to something else.
ByteBuffer with_noise(std::vector<FixturePoint> points)
{
    unsigned char spare = 0x5a;
    // The sum wraps within a byte and is stored both in spare and in the point, so the three
    // records get 0xbb, 0x1c and 0x7d.
    for (FixturePoint& point : points)
        point.spare = spare += 0x61;
    return cloud_bytes(points, 16, "\xff\x00\x7f\x80 tag!");
}

// A file to write, or none, and the outcome of loading it. The points matter for valid rows; a
// refused file has to yield an empty cloud.
struct BindCase {
    const char* name;
    std::optional<ByteBuffer> file;           // none: the file does not exist
    std::vector<FixturePoint> expected;       // the points the cloud must yield
    bool valid;
    // The exact debug text. "loaded N bytes" tells of the read and "not loaded" of the refusal, so
    // a bad file gives both lines and a missing one just the second.
    const char* report;
};

}  // namespace

TEST(CloudFile, BindingTableOfSmallFiles)
{
    // A file is valid when it has the 16 header bytes and offset + 16 * count is no more than its
    // size. In 64 bytes, offset 64 with count 0 fits and 65 does not. The offset needs no
    // alignment and may lie inside the header: 1 + 16 = 17 is still within 64.
    const BindCase cases[] = {
        {"count 0", cloud_bytes({}), {}, true, "loaded 16 bytes\n"},
        {"three points", cloud_bytes(three_points), three_points, true, "loaded 64 bytes\n"},
        {"empty", ByteBuffer{}, {}, false, "loaded 0 bytes\nnot loaded\n"},
        {"8 bytes", ByteBuffer(8, 0), {}, false, "loaded 8 bytes\nnot loaded\n"},
        {"15 bytes", with_size(cloud_bytes({}), 15), {}, false, "loaded 15 bytes\nnot loaded\n"},
        {"missing", std::nullopt, {}, false, "not loaded\n"},
        {"last record cut short", with_size(cloud_bytes(three_points), 63), {}, false,
         "loaded 63 bytes\nnot loaded\n"},
        {"points past the end", with_header(cloud_bytes(three_points), 0, 65), {}, false,
         "loaded 64 bytes\nnot loaded\n"},
        {"points at the very end, count 0", with_header(cloud_bytes(three_points), 0, 64), {},
         true, "loaded 64 bytes\n"},
        // 16 + 16 x 0x10000001 wraps to 32 in 32 bits.
        {"count x 16 overflows", with_header(cloud_bytes(three_points), 0x10000001u, 16), {},
         false, "loaded 64 bytes\nnot loaded\n"},
        {"huge offset", with_header(cloud_bytes(three_points), 1, 0xfffffff0u), {}, false,
         "loaded 64 bytes\nnot loaded\n"},
        {"odd unaligned offset", cloud_bytes(three_points, 17), three_points, true,
         "loaded 65 bytes\n"},
        {"offset inside the header", with_header(cloud_bytes(three_points), 1, 1),
         {{0.0f, 0.0f, 0.0f, 0, 0, 0, 0}}, true, "loaded 64 bytes\n"},
        {"noise in the tag and spare bytes", with_noise(three_points), three_points, true,
         "loaded 64 bytes\n"},
    };
    int n = 0;
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A name for each row keeps the row without a file from finding one that an earlier row
        // wrote.
        std::string path = scratch_path("bind-" + std::to_string(n++) + ".bin");
        if (c.file)
            write_file(path, *c.file);
        ByteBuffer buffer;
        DebugCapture debug;
        PointCloud cloud = load_cloud(path.c_str(), buffer);
        EXPECT_EQ(debug.text(), c.report);
        EXPECT_EQ(is_valid_cloud(buffer), c.valid);
        // The bytes stay in the buffer even when the cloud is refused; a refusal does not clear
        // them.
        if (c.file) {
            EXPECT_EQ(buffer, *c.file);
        }
        if (!c.valid) {
            EXPECT_EQ(cloud.count, 0u);
            EXPECT_EQ(cloud.points, nullptr);
            continue;
        }
        // This must stop the test on a mismatch, because the loop below indexes the expected
        // points by the cloud's own count.
        ASSERT_EQ(cloud.count, c.expected.size());
        // The points are not copied: the cloud holds the address that the header's offset gives
        // within the buffer. For offset 64 with count 0 that is one past the last byte.
        EXPECT_EQ(cloud.points, buffer.data() + read_u32_le(buffer.data() + 12));
        // The offset inside the header reads the header's own bytes as its one point.
        if (std::string(c.name) == "offset inside the header")
            continue;
        for (uint32_t i = 0; i < cloud.count; ++i) {
            CloudPoint got = cloud_point(cloud, i);
            const FixturePoint& want = c.expected[i];
            // Compared without tolerance, so a coordinate may not change on its way through the
            // file. The sign of a zero escapes this, since -0.0f == 0.0f holds.
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.z, want.z);
            EXPECT_EQ(got.red, want.red);
            EXPECT_EQ(got.green, want.green);
            EXPECT_EQ(got.blue, want.blue);
        }
    }
}

TEST(CloudFile, AMissingFileLeavesTheBufferAsItWas)
{
    ByteBuffer buffer = {1, 2, 3};
    DebugCapture debug;
    EXPECT_FALSE(load_file(scratch_path("no-such-file.bin").c_str(), buffer));
    // load_file itself is silent about a missing file; the "not loaded" in the table above comes
    // from load_cloud.
    EXPECT_EQ(debug.text(), "");
    EXPECT_EQ(buffer, (ByteBuffer{1, 2, 3}));
}

TEST(CloudFile, ALoadReplacesWhatTheBufferHeld)
{
    std::string path = scratch_path("replace.bin");
    write_file(path, ByteBuffer{9, 8});
    // Longer than the file, so old bytes left after the two new ones would show.
    ByteBuffer buffer(100, 7);
    DebugCapture debug;
    EXPECT_TRUE(load_file(path.c_str(), buffer));
    EXPECT_EQ(debug.text(), "loaded 2 bytes\n");
    EXPECT_EQ(buffer, (ByteBuffer{9, 8}));
}

// Kernel attribute files claim a size of a whole page but hold a few bytes: a real short read.
TEST(CloudFile, AShortReadKeepsAndReportsWhatArrived)
{
    const char* path = "/sys/devices/system/cpu/online";
    std::error_code error;
    auto claimed = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Where the file is absent, empty or no shorter than it claims, there is no short read to
    // observe and a pass would prove nothing.
    if (error || content.empty() || claimed <= content.size())
        GTEST_SKIP() << path << " gives no short read here";
    ByteBuffer buffer;
    DebugCapture debug;
    ASSERT_TRUE(load_file(path, buffer));
    EXPECT_EQ(debug.text(), "loaded " + std::to_string(content.size()) + " bytes\n");
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    // A list such as 0-7 with its line end is 4 bytes, less than a header, so no points can come
    // of it.
    EXPECT_EQ(bind_cloud(buffer).count, 0u);
}

// A folder opens for reading on Linux and claims a size near 2^63.
TEST(CloudFile, AFolderInPlaceOfTheFileIsReadAsEmpty)
{
    std::string path = scratch_path("folder.bin");
    std::filesystem::create_directory(path);
    ByteBuffer buffer;
    DebugCapture debug;
    PointCloud cloud = load_cloud(path.c_str(), buffer);
    std::string report = debug.text();
    // Systems differ in whether a folder opens for reading. If it opens, no bytes arrive and the
    // cloud is refused; if not, the refusal is the whole report.
    EXPECT_TRUE(report == "loaded 0 bytes\nnot loaded\n" || report == "not loaded\n") << report;
    // The huge claimed size must not become the size of the buffer.
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(cloud.count, 0u);
}
