// tests/content_test.cpp: the default files are valid, shaped for their scenes, decodable,
// the same on every run, and never overwrite a file unless asked to.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "assets/cloud_file.h"
#include "content/city_cloud.h"
#include "content/default_content.h"
#include "content/fixed_math.h"
#include "content/tower_cloud.h"
#include "tool_runner.h"

static const char* default_names[] = {"tower.bin", "tokyo.bin", "logo.png", "music.mp3"};

// The defaults are generated once for all the tests here.
class DefaultContent : public testing::Test {
protected:
    // Runs once before the first test. A failure here does not stop the tests that follow, so each
    // one asserts `generated` before it touches the folder.
    static void SetUpTestSuite()
    {
        folder = make_scratch_folder();
        std::string why;
        generated = write_default_content(folder, false, why);
        EXPECT_TRUE(generated) << why;
    }
    static void TearDownTestSuite() { remove_folder(folder); }
    static std::string path(const char* name) { return folder + "/" + name; }

    static std::string folder;
    static bool generated;
};
std::string DefaultContent::folder;
bool DefaultContent::generated = false;

struct CloudSummary {
    uint32_t count = 0;
    // The limits start inside out, so the first finite point replaces both. A cloud without points
    // keeps low at 1e30 and high at -1e30.
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
    double max_radius = 0;  // distance from the Y axis
    bool finite = true;
};

static CloudSummary summarise(const ByteBuffer& bytes)
{
    CloudSummary s;
    PointCloud cloud = bind_cloud(bytes);
    s.count = cloud.count;
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint p = cloud_point(cloud, i);
        const double at[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            // std::min and std::max keep their first argument when the second is NaN, so a NaN
            // coordinate would leave the limits looking normal. This flag is what catches it.
            s.finite = s.finite && std::isfinite(at[k]);
            s.low[k] = std::min(s.low[k], at[k]);
            s.high[k] = std::max(s.high[k], at[k]);
        }
        // Height is left out: a point at (3, 7, 4) has radius 5.
        s.max_radius = std::max(s.max_radius, std::sqrt(at[0] * at[0] + at[2] * at[2]));
    }
    return s;
}

TEST_F(DefaultContent, CityIsAValidCloudOfOneToTwoMillionPointsAroundTheOrigin)
{
    ASSERT_TRUE(generated);
    ByteBuffer bytes = file_bytes(path("tokyo.bin"));
    ASSERT_TRUE(is_valid_cloud(bytes));
    CloudSummary s = summarise(bytes);
    EXPECT_GE(s.count, 1000000u);
    EXPECT_LE(s.count, 2000000u);
    EXPECT_TRUE(s.finite);
    EXPECT_LE(s.max_radius, 10.5);
    // The ground is the lowest part of the picture, buildings rise towards negative Y.
    EXPECT_GE(s.high[1], 1.5);
    // Y grows downwards, so high[1] is the ground and low[1] the highest roof or spire.
    EXPECT_LE(s.high[1], 2.1);
    EXPECT_LE(s.low[1], 0.0);
    EXPECT_GE(s.low[1], -3.0);
}

TEST_F(DefaultContent, TowerIsAValidCloudRisingFromItsBaseTowardsNegativeY)
{
    ASSERT_TRUE(generated);
    ByteBuffer bytes = file_bytes(path("tower.bin"));
    ASSERT_TRUE(is_valid_cloud(bytes));
    CloudSummary s = summarise(bytes);
    EXPECT_GE(s.count, 200000u);
    EXPECT_LE(s.count, 600000u);
    EXPECT_TRUE(s.finite);
    // Nothing below the ground it stands on.
    EXPECT_LE(s.high[1], tower_base_y + 0.05);
    // The structure itself reaches from the base up to the mast tip, close to its axis.
    PointCloud cloud = bind_cloud(bytes);
    // Top is the smallest Y and bottom the largest. If no point lies near the axis, both keep
    // their huge starting values and the checks below fail.
    double top = 1e30, bottom = -1e30;
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint p = cloud_point(cloud, i);
        double dx = p.x - tower_axis_x, dz = p.z - tower_axis_z;
        // Squares are compared, so no root is needed: offsets of 0.9 and 0.9 give 1.62, over the
        // limit of 1.44, and the point is left out.
        if (dx * dx + dz * dz < 1.2 * 1.2) {
            top = std::min(top, double(p.y));
            bottom = std::max(bottom, double(p.y));
        }
    }
    EXPECT_NEAR(top, tower_tip_y, 0.1);
    EXPECT_NEAR(bottom, tower_base_y, 0.1);
}

TEST_F(DefaultContent, LogoDecodesWithAnAlphaChannelAndAnAspectMadeForTheRenderer)
{
    ASSERT_TRUE(generated);
    int width = 0, height = 0, channels = 0;
    // The final 4 makes stb_image return four bytes per pixel whatever the file holds, while
    // `channels` still reports the file's own count. That is why checking it against 4 proves the
    // PNG has alpha.
    unsigned char* pixels = stbi_load(path("logo.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(channels, 4);
    EXPECT_GE(width, 200);
    EXPECT_LE(width, 320);
    size_t opaque = 0, clear = 0;
    // Alpha is the fourth byte of each pixel, and any value but 0 counts as opaque, soft edges
    // included.
    for (int i = 0; i < width * height; ++i)
        (pixels[i * 4 + 3] ? opaque : clear) += 1;
    stbi_image_free(pixels);
    EXPECT_GT(opaque, size_t(width * height) / 20);
    EXPECT_GT(clear, size_t(width * height) / 3);
    // Drawn at (w/h)^2: the word comes out about four to five times as wide as it is tall.
    double drawn = double(width) / height * double(width) / height;
    // The bounds allow a width of about 1.87 to 2.35 times the height; a ratio of 2.1, for
    // example, is drawn at 4.41.
    EXPECT_GT(drawn, 3.5);
    EXPECT_LT(drawn, 5.5);
}

TEST_F(DefaultContent, MusicDecodesToFiftyEightSecondsOfStereoSound)
{
    ASSERT_TRUE(generated);
    ToolRun probe = run_tool("ffprobe -v error -show_entries stream=sample_rate,channels "
                             "-of csv=p=0 '" + path("music.mp3") + "'");
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    EXPECT_EQ(probe.output.substr(0, 7), "44100,2");

    // ffmpeg writes bare little-endian 16-bit samples to the pipe, left and right in turn, which
    // are read straight into int16_t.
    std::FILE* pipe = popen(("ffmpeg -v error -i '" + path("music.mp3") +
                             "' -f s16le -ac 2 -ar 44100 -").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int16_t samples[8192];
    size_t got, total = 0;
    double sum_squares = 0;
    // fread returns whole samples, not bytes, and the last block may be short, so only the first
    // `got` entries are summed.
    while ((got = std::fread(samples, sizeof samples[0], 8192, pipe)) > 0) {
        for (size_t i = 0; i < got; ++i)
            sum_squares += double(samples[i]) * samples[i];
        total += got;
    }
    // pclose gives the command's exit status, so a decoding error reported at the end fails here
    // even if samples arrived.
    EXPECT_EQ(pclose(pipe), 0);
    // The total counts both channels, hence the division by 2: 58 seconds are 5,115,600 samples.
    double seconds = double(total) / 2 / 44100;
    EXPECT_NEAR(seconds, 58.0, 0.5);
    // The max avoids dividing by zero when nothing was decoded. Dividing by 32768 makes full scale
    // 1, so 0.02 is a level of about 655.
    double rms = std::sqrt(sum_squares / double(std::max<size_t>(total, 1))) / 32768.0;
    EXPECT_GT(rms, 0.02);  // well above silence
}

TEST_F(DefaultContent, ExistingFilesAreKeptAndForcedRunsGiveTheSameBytes)
{
    ASSERT_TRUE(generated);
    std::string other = make_scratch_folder();
    // Every default name is taken beforehand, so the unforced run has to succeed while writing
    // none of them, and the forced run has to replace them all.
    for (const char* name : default_names)
        write_bytes(other + "/" + name, "mine");
    std::string why;
    ASSERT_TRUE(write_default_content(other, false, why)) << why;
    for (const char* name : default_names)
        EXPECT_EQ(file_bytes(other + "/" + name), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}))
            << name;
    ASSERT_TRUE(write_default_content(other, true, why)) << why;
    for (const char* name : default_names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> first = file_bytes(path(name));
        // Two empty files would compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == file_bytes(other + "/" + name));
    }
    remove_folder(other);
}

TEST(FixedMath, SineAndCosineMatchTheLibraryClosely)
{
    // The range covers just over three full turns each way, which tests the reduction of large and
    // negative angles as well as the values within one turn.
    for (double x = -20.0; x <= 20.0; x += 0.0137) {
        EXPECT_NEAR(fixed_sin(x), std::sin(x), 1e-13) << x;
        EXPECT_NEAR(fixed_cos(x), std::cos(x), 1e-13) << x;
    }
}
