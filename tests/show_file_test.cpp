// tests/show_file_test.cpp: show files read into shows (the bad ones answered with what is wrong),
// the default show's file against the built-in show, keyed cameras against an independent curve,
// and a show as long as its music.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "assets/music_length.h"
#include "content/music_track.h"
#include "show/plan/scene_levels.h"
#include "show/plan/show_clouds.h"
#include "show/plan/show_reading.h"
#include "show/scene_view.h"
#include "show/schedule.h"
#include "tests/fixtures.h"

namespace {

// Returns the whole file, byte for byte. A file that cannot be opened gives an empty string
// instead of an error, which read_show then refuses with "is empty".
std::string text_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// KORVAN_SOURCE_DIR must be defined for this file at build time. The path is built from it, so the
// test does not depend on the folder it is run from.
std::string default_show_file()
{
    return text_of(std::string(KORVAN_SOURCE_DIR) + "/docs/default-show.json");
}

// The size is passed with the pointer, so the reader gets the whole string, whatever bytes it
// holds. On refusal why holds the message.
bool read_text(const std::string& text, ShowPlan& show, std::string& why)
{
    return read_show(text.data(), text.size(), show, why);
}

// A show of one scene over the city with the given camera (JSON text).
std::string one_scene(const std::string& camera, const std::string& more = "")
{
    // camera is pasted in as a complete JSON value, so a named camera must bring its own quotes.
    // more lands inside the scene object straight after it and must begin with a comma.
    return R"({"korvan-show": 1, "length": 10, "scenes": [{"from": 0, "to": 10, "cloud": "city", )"
           R"("camera": )" + camera + more + "}]}";
}

// Builds a scene of count keys, one a second from 0. The sizes in the expected messages follow
// from this exact text: a key takes 36 characters plus the digits of its time, with a comma
// between keys and 107 characters around them all. A million keys give 36,000,000 + 5,888,890 +
// 999,999 + 107 = 42,888,996 bytes, so a change of spacing here or in one_scene changes those
// numbers.
std::string many_keys(size_t count)
{
    std::string keys;
    // The index decides the comma: the first key has none before it, as JSON allows no empty
    // element.
    for (size_t i = 0; i < count; ++i)
        keys += (i ? "," : "") + std::string(R"({"at":)") + std::to_string(i) +
                R"(,"eye":[0,0,0],"look":[0,0,1]})";
    return one_scene(R"({"keys":[)" + keys + "]}");
}

}  // namespace

// Faults met while the text is being read are answered with a line and column, faults in a field's
// value with the field's path. Limits stop the reading early: with 10001 keys the column, 408993,
// is that of the opening brace of the last key, one past the bound.
TEST(ShowFile, BadFilesAreRefusedWithWhereAndWhatIsWrong)
{
    // The brackets are never closed, yet the answer is about depth and not about the missing end:
    // reading stops at the 17th bracket, column 17.
    const std::string deep(1000000, '[');
    const struct {
        // Names the case in a failure's trace; it is not given to the reader.
        const char* what;
        std::string text;
        // Compared whole, so the wording, the position and the shortened "last read" text are all
        // part of what is checked.
        std::string why;
    } cases[] = {
        {"empty", "", "is empty"},
        {"not JSON", "korvan show\n",
         "line 1, column 1: not JSON: syntax error while parsing value - invalid literal; last "
         "read: 'k'"},
        {"cut short", "{\"korvan-show\": 1,\n \"scenes\": [",
         "line 2, column 12: not JSON: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"trailing bytes", default_show_file() + "}",
         "line 7, column 1: not JSON: syntax error while parsing value - unexpected '}'; expected "
         "end of input"},
        {"not an object", "[1, 2]", "the file: is a list, not a show {\"korvan-show\": 1, ...}"},
        {"no version", R"({"length": 58, "scenes": []})",
         "korvan-show: is missing: a show file starts {\"korvan-show\": 1, ...}"},
        {"wrong version", R"({"korvan-show": 2, "length": 58, "scenes": []})",
         "korvan-show: version 2 is not one this program plays (it plays 1)"},
        {"no cloud", R"({"korvan-show": 1, "length": 9, "scenes": [{"from": 0, "to": 9, "camera": "city-flight"}]})",
         "scenes[0].cloud: is missing"},
        {"keys out of order",
         one_scene(R"({"keys": [{"at": 2, "eye": [0, 0, 0], "look": [0, 0, 1]},
                               {"at": 1, "eye": [1, 0, 0], "look": [0, 0, 1]}]})"),
         "scenes[0].camera.keys[1].at: is out of order: 1 s is not after the key before it (2 s)"},
        {"negative time", R"({"korvan-show": 1, "length": 9, "scenes": [{"from": -1, "to": 9, "cloud": "city", "camera": "city-flight"}]})",
         "scenes[0].from: is negative (-1); times count from the show's start"},
        {"not finite", R"({"korvan-show": 1, "length": 1e999, "scenes": []})",
         "line 1, column 35: 1e999 is not a finite number"},
        {"a folder in the cloud's name", R"({"korvan-show": 1, "length": 9, "scenes": [{"from": 0, "to": 9, "cloud": "../harbour.bin", "camera": "city-flight"}]})",
         "scenes[0].cloud: \"../harbour.bin\" names a folder; a cloud file is taken from the "
         "show's own folder only"},
        {"a million keys", many_keys(1000000),
         "42888996 bytes, more than a show file may hold (16 MiB)"},
        {"keys past the bound", many_keys(10001),
         "line 1, column 408993: scenes[0].camera.keys holds more than 10000 values"},
        {"nesting a million deep", deep,
         "line 1, column 17: nested deeper than 16 levels"},
        {"scene ends before it starts", R"({"korvan-show": 1, "length": 9, "scenes": [{"from": 5, "to": 5, "cloud": "city", "camera": "city-flight"}]})",
         "scenes[0].to: is not after from (5 s, from 5 s)"},
        {"unknown camera", one_scene(R"("city-orbit")"),
         "scenes[0].camera: \"city-orbit\" is not a camera (tower-orbit, city-flight, "
         "city-into-white, or {\"keys\": [...]})"},
        {"opacity over 1", one_scene(R"("city-flight")", R"(, "opacity": [[0, 0.5], [5, 2]])"),
         "scenes[0].opacity[1][1]: 2 is over 1; levels go from 0 to 1"},
        {"misspelt field", one_scene(R"("city-flight")", R"(, "opacty": 0.5)"),
         "scenes[0].opacty: is not a field here (the fields are from, to, cloud, camera, opacity, "
         "background, logo)"},
        {"a field twice", one_scene(R"("city-flight")", R"(, "logo": true, "logo": false)"),
         "line 1, column 128: the field \"logo\" given twice in scenes[0]"},
        {"an eye of two numbers", one_scene(R"({"keys": [{"at": 0, "eye": [1, 2], "look": [0, 0, 1]}]})"),
         "scenes[0].camera.keys[0].eye: is a list, not a list of three numbers [x, y, z]"},
        {"a length of words", R"({"korvan-show": 1, "length": "long", "scenes": []})",
         "length: \"long\" is neither a number of seconds nor \"music\""},
        {"an endless string", "{\"korvan-show\": \"" + std::string(100000, 'x'),
         "line 1, column 100017: not JSON: syntax error while parsing value - invalid string: "
         "missing closing quote; last read: '\"" + std::string(73, 'x') + "..."},
        {"not UTF-8", "{\"korvan-show\": 1, \"length\": \"\xff\"}",
         "line 1, column 31: not JSON: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"<FF>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The plan starts out filled, so that a reader which cleared or half-filled it before
        // refusing could be noticed. 1234 differs from the default length of 58000, so even a
        // reset to the default would show.
        ShowPlan show = default_show();
        show.length_ms = 1234;  // untouched by a refused file
        std::string why;
        EXPECT_FALSE(read_text(c.text, show, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(show.length_ms, 1234);
    }
}

// Every millisecond of the default show, and the frame after its end, as the file gives it.
TEST(ShowFile, TheDefaultShowsFileGivesTheBuiltInShowAtEveryMillisecond)
{
    ShowPlan file;
    std::string why;
    ASSERT_TRUE(read_text(default_show_file(), file, why)) << why;
    const ShowPlan built_in = default_show();
    // Scenes refer to clouds by index, so the comparison of cloud numbers below means something
    // only when both lists are equal.
    EXPECT_EQ(file.clouds, built_in.clouds);
    EXPECT_EQ(file.length_ms, built_in.length_ms);
    // The end is included, since 58000 is still shown. ASSERT is used inside the loop so that a
    // mismatch stops at its first millisecond instead of being reported thousands of times.
    for (uint32_t ms = 0; ms <= 58000; ++ms) {
        const SceneMoment a = show_moment(file, ms), b = show_moment(built_in, ms);
        ASSERT_EQ(a.scene, b.scene) << ms;
        ASSERT_EQ(a.progress, b.progress) << ms;
        ASSERT_EQ(show_background(file, a), show_background(built_in, b)) << ms;
        // A negative scene means no scene is on. It has to be skipped before the lines below,
        // where size_t(-1) would index far outside the list. The background is compared before
        // this, as it exists without a scene too.
        if (a.scene < 0)
            continue;
        ASSERT_EQ(file.scenes[size_t(a.scene)].logo, built_in.scenes[size_t(b.scene)].logo);
        ASSERT_EQ(file.scenes[size_t(a.scene)].cloud, built_in.scenes[size_t(b.scene)].cloud);
        // Views are compared for exact equality, not within a tolerance, so the numbers in the
        // file must lead to the very same doubles as the built-in ones.
        const SceneView va = show_view(file, a), vb = show_view(built_in, b);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(va.eye[i], vb.eye[i]) << ms;
            ASSERT_EQ(va.centre[i], vb.centre[i]) << ms;
            ASSERT_EQ(va.up[i], vb.up[i]) << ms;
        }
        ASSERT_EQ(va.cloud_alpha, vb.cloud_alpha) << ms;
    }
    // Past the end the file's show is black; the built-in one draws its last scene on (never
    // shown either way).
    EXPECT_EQ(show_moment(file, 58001).scene, -1);
    EXPECT_EQ(show_moment(built_in, 58001).scene, 2);
}

TEST(ShowFile, ScenesOverlapGapsFadesAndLogo)
{
    ShowPlan show;
    std::string why;
    ASSERT_TRUE(read_text(R"({"korvan-show": 1, "length": 30.5, "scenes": [
        {"from": 0, "to": 10, "cloud": "harbour.bin", "camera": "tower-orbit",
         "opacity": 0.25, "background": [[2, 0], [4, 1]]},
        {"from": 5, "to": 8.5, "cloud": "city", "camera": "city-into-white", "logo": true},
        {"from": 20, "to": 30, "cloud": "harbour.bin", "camera": {"keys": [
          {"at": 20, "eye": [0, 0, -5], "look": [0, 0, 0]}]}}]})",
                          show, why))
        << why;
    // tower.bin and tokyo.bin head the list even though no scene here names tower.bin. harbour.bin
    // is added once, at index 2, and shared by the two scenes that name it.
    EXPECT_EQ(show.clouds, (std::vector<std::string>{"tower.bin", "tokyo.bin", "harbour.bin"}));
    EXPECT_EQ(show.scenes[0].cloud, 2);
    EXPECT_EQ(show.scenes[2].cloud, 2);
    // Seconds in the file become milliseconds in the plan: 30.5 gives 30500.
    EXPECT_EQ(show.length_ms, 30500);
    // Where scenes overlap, the later one in the list is shown, and the earlier one returns with
    // its own progress: at 9000 that is 9000 / 10000 = 0.9. The second scene lasts 3500 ms, so at
    // 5001 its progress is 1 / 3500. At 8500 its opacity is 0.5 x (1 - 1.2) = -0.1: the value is
    // handed on below zero, not clamped.
    const struct {
        uint32_t ms;
        int scene;
        float progress, background, alpha;
    } cases[] = {
        {1000, 0, 0.1f, 0.0f, 0.25f},   // before the background's first point: held
        {3000, 0, 0.3f, 0.5f, 0.25f},   // halfway between its points
        {5000, 0, 0.5f, 1.0f, 0.25f},   // the second scene starts only after its from
        {5001, 1, float(1.0 / 3500.0), float(1.0 / 3500.0), float(0.5 * (1.0 - double(1.2f) / 3500.0))},
        {8500, 1, 1.0f, 1.0f, float(0.5 * (1.0 - double(1.2f)))},
        {9000, 0, 0.9f, 1.0f, 0.25f},   // the first again once the second is over
        {15000, -1, 0.0f, 0.0f, 0.0f},  // in no scene: black
        {25000, 2, 0.5f, 0.0f, 0.5f},   // a keyed scene's opacity and background by default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        SceneMoment m = show_moment(show, c.ms);
        EXPECT_EQ(m.scene, c.scene);
        // Checked before the skip, because a gap between scenes must still give black.
        EXPECT_EQ(show_background(show, m), c.background);
        if (m.scene < 0)
            continue;
        // Progress is allowed a few units in the last place, while background and opacity must
        // match exactly. That is why the table widens 1.2f to double before using it: starting
        // from the double 1.2 could round to another float.
        EXPECT_FLOAT_EQ(m.progress, c.progress);
        EXPECT_EQ(show_view(show, m).cloud_alpha, c.alpha);
    }
    EXPECT_TRUE(show.scenes[1].logo);
    // A scene without a logo field has no logo.
    EXPECT_FALSE(show.scenes[0].logo);
}

namespace {

// A small vector type of the test's own, so that the expected curve is worked out without the code
// that keyed_pose uses.
struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The centripetal Catmull-Rom segment from p1 to p2 in its cubic Hermite form: the tangents of
// the non-uniform curve scaled to the segment, then the four Hermite bases at s.
Vec hermite_catmull_rom(Vec p0, Vec p1, Vec p2, Vec p3, double s)
{
    // The square root of each chord is the centripetal spacing of the knots: points 4 apart are 2
    // apart in the parameter. The tangents divide by these, so neighbouring points must differ;
    // the keys of the curve test do, in eye and in look.
    const double d0 = std::sqrt(length(p1 - p0)), d1 = std::sqrt(length(p2 - p1)),
                 d2 = std::sqrt(length(p3 - p2));
    // The factor d1 turns a slope per unit of knot spacing into one per unit of s, which runs from
    // 0 to 1. With equal spacings the whole expression reduces to (p2 - p0) / 2, the tangent of
    // the uniform curve.
    const Vec m1 = d1 * ((1 / d0) * (p1 - p0) - (1 / (d0 + d1)) * (p2 - p0) + (1 / d1) * (p2 - p1));
    const Vec m2 = d1 * ((1 / d1) * (p2 - p1) - (1 / (d1 + d2)) * (p3 - p1) + (1 / d2) * (p3 - p2));
    const double s2 = s * s, s3 = s2 * s;
    // The four weights are 1, 0, 0, 0 at s = 0 and 0, 0, 1, 0 at s = 1, so the curve meets p1 and
    // p2 exactly. At s = 0.5 they are 0.5, 0.125, 0.5 and -0.125.
    return (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * p2 +
           (s3 - s2) * m2;
}

Vec eye_of(const CameraKey& key) { return {key.eye[0], key.eye[1], key.eye[2]}; }
Vec look_of(const CameraKey& key) { return {key.look[0], key.look[1], key.look[2]}; }

}  // namespace

TEST(KeyedCamera, FollowsTheCentripetalCurveThroughEveryKeyAndHoldsAtTheEnds)
{
    ShowPlan show;
    std::string why;
    ASSERT_TRUE(read_text(one_scene(R"({"keys": [
        {"at": 1,   "eye": [0, -1, -6],  "look": [0, 0, 0]},
        {"at": 3,   "eye": [4, -2, -4],  "look": [0.5, 0, 0], "up": [0, -1, 1]},
        {"at": 4.5, "eye": [6, -0.5, 1], "look": [1, 0.2, 0]},
        {"at": 8,   "eye": [1, -3, 5],   "look": [1, 0.2, 3]}]})"),
                          show, why))
        << why;
    const std::vector<CameraKey>& keys = show.scenes[0].keys;
    ASSERT_EQ(keys.size(), 4u);
    // At each key's moment the camera is exactly the key's.
    for (const CameraKey& key : keys) {
        // Equality is exact here: a key's own moment must return the key's numbers, not a curve
        // evaluated close to them.
        KeyedPose pose = keyed_pose(keys, key.at_ms);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pose.eye[i], key.eye[i]);
            EXPECT_EQ(pose.look[i], key.look[i]);
        }
    }
    // Between keys, the independent curve, the ends' neighbours mirrored.
    const size_t n = keys.size();
    // The index is signed because the first segment asks for point -1, and the last for point n.
    // For the eyes, point -1 is 2 x (0, -1, -6) - (4, -2, -4) = (-4, 0, -8), as far from the first
    // key as the second is.
    auto point = [&](long i, bool look) {
        auto at = [&](long k) { return look ? look_of(keys[size_t(k)]) : eye_of(keys[size_t(k)]); };
        if (i < 0)
            return 2.0 * at(0) - at(1);
        if (i >= long(n))
            return 2.0 * at(long(n) - 1) - at(long(n) - 2);
        return at(i);
    };
    for (size_t k = 0; k + 1 < n; ++k) {
        for (double s : {0.1, 0.25, 0.5, 0.77, 0.95}) {
            // s is a share of the segment's time, not of its length: in the segment from 3 s to
            // 4.5 s, s = 0.5 asks for 3750 ms.
            const double at = keys[k].at_ms + s * (keys[k + 1].at_ms - keys[k].at_ms);
            KeyedPose pose = keyed_pose(keys, at);
            // Eye and look are separate curves, each with knot spacings from its own points, so
            // each is checked against its own four neighbours.
            for (int look = 0; look < 2; ++look) {
                const long i = long(k);
                Vec want = hermite_catmull_rom(point(i - 1, look), point(i, look),
                                               point(i + 1, look), point(i + 2, look), s);
                const double* got = look ? pose.look : pose.eye;
                SCOPED_TRACE(testing::Message() << "segment " << k << " s " << s << " look " << look);
                EXPECT_NEAR(got[0], want.x, 1e-3);
                EXPECT_NEAR(got[1], want.y, 1e-3);
                EXPECT_NEAR(got[2], want.z, 1e-3);
            }
            // Up is the segment's first key's.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(pose.up[i], keys[k].up[i]);
        }
    }
    // Held before the first key and after the last.
    EXPECT_EQ(keyed_pose(keys, 0).eye[2], -6.0);
    // 9000 lies after the last key, at 8 s, but inside the scene, which runs to 10 s.
    EXPECT_EQ(keyed_pose(keys, 9000).eye[2], 5.0);
    EXPECT_EQ(keyed_pose(keys, 9000).look[2], 3.0);
}

// Equal neighbours make a knot spacing of zero, which a plain division would turn into a NaN or an
// infinity. The eyes put such a pair in the first and last segments and on both sides of the
// middle one; the looks are equal throughout.
TEST(KeyedCamera, EqualKeysHoldStillWithoutNotANumber)
{
    ShowPlan show;
    std::string why;
    ASSERT_TRUE(read_text(one_scene(R"({"keys": [
        {"at": 0, "eye": [1, 1, 1], "look": [0, 0, 0]},
        {"at": 2, "eye": [1, 1, 1], "look": [0, 0, 0]},
        {"at": 4, "eye": [3, 1, 1], "look": [0, 0, 0]},
        {"at": 6, "eye": [3, 1, 1], "look": [0, 0, 0]}]})"),
                          show, why))
        << why;
    const std::vector<CameraKey>& keys = show.scenes[0].keys;
    // Steps of 125 ms are exact in a double, so the loop lands on 2000 and 4000 themselves and the
    // inclusive bounds below are really tried.
    for (double at = 0; at <= 6000; at += 125) {
        KeyedPose pose = keyed_pose(keys, at);
        SCOPED_TRACE(at);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(pose.eye[i]));
            ASSERT_TRUE(std::isfinite(pose.look[i]));
        }
        if (at <= 2000) {
            EXPECT_EQ(pose.eye[0], 1.0);
        }
        if (at >= 4000) {
            EXPECT_EQ(pose.eye[0], 3.0);
        }
        // Strictly between the two positions: the moving segment may not overshoot either end,
        // even beside pairs that stand still.
        if (at > 2000 && at < 4000) {
            EXPECT_GT(pose.eye[0], 1.0);
            EXPECT_LT(pose.eye[0], 3.0);
        }
    }
}

// A 150 s soundtrack: its length from the frame headers, and a show as long as it.
TEST(MusicLength, AShowAsLongAsItsMusicEndsWithIt)
{
    // Quiet, and at a low rate: the length is all that matters.
    std::vector<float> samples(size_t(150 * music_sample_rate) * 2, 0.0f);
    // The samples are interleaved stereo, so i moves by two and both channels get the same value.
    for (size_t i = 0; i < samples.size(); i += 2)
        samples[i] = samples[i + 1] = float(0.1 * std::sin(double(i) * 0.01));
    ByteBuffer mp3;
    std::string why;
    ASSERT_TRUE(encode_mp3(samples, mp3, why)) << why;
    double ms = 0;
    ASSERT_TRUE(mp3_length_ms(mp3.data(), mp3.size(), ms));
    // Exact equality holds only because padding is removed; whole frames alone would come out
    // longer.
    EXPECT_EQ(ms, 150000.0);  // the LAME header's delay and padding taken off
    // Without the Info frame every frame counts: the encoder's delay and padding with them,
    // under two frames more.
    const size_t info_frame = 144 * 192000 / 44100;
    // info_frame is 626, as the integer division drops the fraction of 626.9. This check keeps the
    // subtraction below from wrapping round and leaves bytes to read after the skipped frame.
    ASSERT_GT(mp3.size(), info_frame + 1);
    double counted = 0;
    ASSERT_TRUE(mp3_length_ms(mp3.data() + info_frame, mp3.size() - info_frame, counted));
    EXPECT_GT(counted, 150000.0);
    // Two frames of 1152 samples at 44100 Hz last about 52.2 ms, so the count must lie between
    // 150000 and about 150052.2.
    EXPECT_LT(counted, 150000.0 + 2 * 1152 * 1000.0 / 44100);
    // None of these bytes is 0xFF, with which an MPEG audio frame header begins, so no frame can
    // be found.
    const unsigned char noise[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(mp3_length_ms(noise, sizeof noise, ms));

    const std::string folder = scratch_path("music-show");
    std::filesystem::create_directories(folder);
    write_file(folder + "/music.mp3", mp3);
    // The scene runs to 200 s on purpose: the length must come from the music's 150 s and not from
    // where the scenes end.
    const std::string show = R"({"korvan-show": 1, "length": "music", "scenes": [
        {"from": 0, "to": 200, "cloud": "city", "camera": "city-flight"}]})";
    write_file(folder + "/show.json", ByteBuffer(show.begin(), show.end()));
    // Reading the file also makes it the active show, which is what show_length_ms and
    // show_is_over answer for below.
    ASSERT_TRUE(read_show_file(folder));
    EXPECT_EQ(show_length_ms(), 150000u);
    EXPECT_FALSE(show_is_over(150000));
    // The end itself still belongs to the show; it is over one millisecond later.
    EXPECT_TRUE(show_is_over(150001));
    // Without the music, the length a show has when it cannot be had.
    std::filesystem::remove(folder + "/music.mp3");
    // A missing music file does not make the show file bad: the read still succeeds and the length
    // falls back to 58 s.
    ASSERT_TRUE(read_show_file(folder));
    EXPECT_EQ(show_length_ms(), 58000u);
    // The active show is shared by the whole program and outlives this test, so the default is put
    // back for the tests that run after it.
    set_active_show(default_show());
}

TEST(ShowFileLoading, ABadFileIsReportedAndTheDefaultShowPlays)
{
    const std::string folder = scratch_path("bad-show");
    std::filesystem::create_directories(folder);
    // A folder below the show's own is refused just as one above it is.
    const std::string bad = R"({"korvan-show": 1, "length": 20, "scenes": [{"from": 0, "to": 20,
        "cloud": "sub/harbour.bin", "camera": "city-flight"}]})";
    write_file(folder + "/show.json", ByteBuffer(bad.begin(), bad.end()));
    DebugCapture debug;
    EXPECT_FALSE(read_show_file(folder));
    // The report is the file's name, the same message read_show gives, and what plays instead.
    EXPECT_EQ(debug.text(), "show.json: scenes[0].cloud: \"sub/harbour.bin\" names a folder; a "
                            "cloud file is taken from the show's own folder only; the default "
                            "show plays\n");
    // Three scenes and 58 s are the default show's; the refused file has one scene and 20 s, so
    // nothing of it has been taken over.
    EXPECT_EQ(active_show().scenes.size(), 3u);
    EXPECT_EQ(show_length_ms(), 58000u);
    // No file: the built-in show, and nothing said.
    std::filesystem::remove(folder + "/show.json");
    DebugCapture quiet;
    // False here means that no show was taken from a file, which covers a missing file as well as
    // a bad one; only the bad one is reported.
    EXPECT_FALSE(read_show_file(folder));
    EXPECT_EQ(quiet.text(), "");
}
