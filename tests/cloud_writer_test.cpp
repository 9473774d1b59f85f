// tests/cloud_writer_test.cpp: the cloud writer's bytes against the reader's, and a path left whole on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "assets/cloud_writer.h"
#include "tests/fixtures.h"

namespace {

// A file that cannot be opened gives an empty buffer, not an error, so a missing file shows up as
// a mismatch in the comparison that follows.
ByteBuffer file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file as the fixtures spell it out independently: this program's tag, records from byte 16
// and the uninterpreted byte written as 0.
ByteBuffer expected_bytes(const std::vector<CloudPoint>& points)
{
    std::vector<FixturePoint> fixture;
    for (const CloudPoint& p : points)
        fixture.push_back({p.x, p.y, p.z, p.red, p.green, p.blue, 0});
    return cloud_bytes(fixture, 16, "korvan\0\0");
}

}  // namespace

TEST(CloudWriter, BothWaysOfWritingGiveTheBytesTheReaderTakesBack)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Spare bytes 0x5a and 0xff are put in so that a writer copying them through would differ from
    // the expected 0. The empty cloud checks that opening and finishing without an append still
    // gives a whole file.
    const struct {
        const char* name;
        std::vector<CloudPoint> points;
    } cases[] = {
        {"no points", {}},
        {"one point", {{1.5f, -2.25f, 3.0f, 10, 20, 30, 0}}},
        {"extreme values, a spare byte that is not written",
         {{-0.0f, 1e-45f, -infinity, 255, 0, 128, 0x5a}, {3.4e38f, infinity, 0.1f, 1, 2, 3, 0xff}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer want = expected_bytes(c.points);
        EXPECT_EQ(encode_cloud(c.points), want);

        // The counter gives each case its own path, so no case can pass on a file left by the one
        // before.
        const std::string path = scratch_path("writer-" + std::to_string(n++) + ".bin");
        CloudFileWriter writer;
        std::string why;
        ASSERT_TRUE(open_cloud_writer(writer, path, why)) << why;
        for (const CloudPoint& p : c.points)
            append_cloud_point(writer, p);
        ASSERT_TRUE(finish_cloud_writer(writer, why)) << why;
        const ByteBuffer written = file_bytes(path);
        EXPECT_EQ(written, want);

        PointCloud cloud = bind_cloud(written);
        // This stops the test on a wrong count, since the loop below indexes c.points by the
        // cloud's own count.
        ASSERT_EQ(cloud.count, c.points.size());
        for (uint32_t i = 0; i < cloud.count; ++i) {
            const CloudPoint got = cloud_point(cloud, i), &put = c.points[i];
            // -0.0f compares equal to 0.0f, so the sign of x needs a check of its own.
            EXPECT_EQ(std::signbit(got.x), std::signbit(put.x));
            EXPECT_EQ(got.x, put.x);
            EXPECT_EQ(got.y, put.y);
            EXPECT_EQ(got.z, put.z);
            EXPECT_EQ(got.red, put.red);
            EXPECT_EQ(got.green, put.green);
            EXPECT_EQ(got.blue, put.blue);
            EXPECT_EQ(got.spare, 0);
        }
    }
}

TEST(CloudWriter, APathIsLeftAsItWasUntilTheWriteIsFinished)
{
    const std::string path = scratch_path("writer-kept.bin");
    const ByteBuffer old = expected_bytes({{1, 2, 3, 4, 5, 6, 0}});
    write_file(path, old);

    CloudFileWriter writer;
    std::string why;
    ASSERT_TRUE(open_cloud_writer(writer, path, why)) << why;
    append_cloud_point(writer, {7, 8, 9, 10, 11, 12, 0});
    // The appended point must not show at the path before finish, and abandoning must leave the
    // old bytes there too.
    EXPECT_EQ(file_bytes(path), old);
    abandon_cloud_writer(writer);
    EXPECT_EQ(file_bytes(path), old);

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    size_t files = 0;
    // rfind from position 0 is a starts-with test, adding 1 for each match. The kept file itself
    // matches, so a total of 1 means no other file with that prefix remains.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().filename().string().rfind("writer-kept", 0) == 0;
    EXPECT_EQ(files, 1u) << "the abandoned writer's temporary file is gone";

    // The parent folder does not exist, so both ways of writing must fail, and the reason from
    // opening must name the path.
    const std::string nowhere = scratch_path("no-such-folder/cloud.bin");
    EXPECT_FALSE(open_cloud_writer(writer, nowhere, why));
    EXPECT_NE(why.find(nowhere), std::string::npos) << why;
    EXPECT_FALSE(write_file_atomically(nowhere, old, why));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}
