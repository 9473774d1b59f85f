// tests/capture_test.cpp: korvan-capture's command line, frame timing, encoder arguments and
// frame hand-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/child_process.h"
#include "tools/capture/capture_args.h"
#include "tools/capture/capture_ffmpeg.h"
#include "tools/capture/capture_timing.h"
#include "tools/capture/capture_writer.h"

// Tables of texts and whole command lines go through the parsers, with each row put in the trace
// so that a failure names its input. The range arithmetic is compared with a slow walk built on
// frame_elapsed_ms alone, which is why that function is first pinned to fixed values. The encoder
// checks look at the finished argument list, where one entry is one word for the program. The
// writer checks pass callbacks that report through two vectors shared by the file, so a test
// clears what it will read before start_frame_writer and reads it after finish_frame_writer.
struct SecondsCase {
    const char* text;
    NumberResult result;
    // Compared only where result is ok. The frame rate table reuses it for a plain count.
    uint32_t ms;
};

TEST(CaptureArgs, SecondsAreReadExactlyToTheMillisecond)
{
    // Dropping digits past the third must not hide them from the range check: 12.3456 gives 12345,
    // but 58.0001, which would be cut to 58000 and so to the limit itself, is refused. The limit
    // is included, and -0 counts as zero while -0.001 is below the range.
    const SecondsCase cases[] = {
        {"0", NumberResult::ok, 0},
        {"58", NumberResult::ok, 58000},
        {"17.5", NumberResult::ok, 17500},
        {"1.005", NumberResult::ok, 1005},    // 1.005 * 1000 is 1004.99... in binary
        {"0.29", NumberResult::ok, 290},
        {"12.3456", NumberResult::ok, 12345},  // further digits are dropped
        {".5", NumberResult::ok, 500},
        {"5.", NumberResult::ok, 5000},
        {"-0", NumberResult::ok, 0},
        {"58.000", NumberResult::ok, 58000},
        {"58.0001", NumberResult::out_of_range, 0},  // past the end, however little
        {"58.001", NumberResult::out_of_range, 0},
        {"59", NumberResult::out_of_range, 0},
        {"-1", NumberResult::out_of_range, 0},
        {"-0.001", NumberResult::out_of_range, 0},
        {"99999999999999999999999", NumberResult::out_of_range, 0},
        {"", NumberResult::not_a_number, 0},
        {".", NumberResult::not_a_number, 0},
        {"-", NumberResult::not_a_number, 0},
        {"1e3", NumberResult::not_a_number, 0},
        {"12x", NumberResult::not_a_number, 0},
        {" 1", NumberResult::not_a_number, 0},
        {"1.2.3", NumberResult::not_a_number, 0},
        {"nan", NumberResult::not_a_number, 0},
        {"+1", NumberResult::not_a_number, 0},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no row expects, so an ok result that leaves ms unwritten fails, even for
        // the rows whose answer is 0.
        uint32_t ms = 123456;
        EXPECT_EQ(parse_seconds(c.text, 58000, ms), c.result);
        if (c.result == NumberResult::ok) {
            EXPECT_EQ(ms, c.ms);
        }
    }
}

TEST(CaptureArgs, FrameRatesAreWholeNumbersFromOne)
{
    // Unlike parse_seconds, which calls -1 out of range, parse_count takes a minus sign as not a
    // number. The 21-digit row is ten times 2 to the 64th: digits too many for 64 bits are still a
    // number, only out of range.
    const SecondsCase cases[] = {
        {"1", NumberResult::ok, 1},
        {"60", NumberResult::ok, 60},
        {"1000", NumberResult::ok, 1000},
        {"0", NumberResult::out_of_range, 0},
        {"1001", NumberResult::out_of_range, 0},
        {"184467440737095516160", NumberResult::out_of_range, 0},
        {"", NumberResult::not_a_number, 0},
        {"29.97", NumberResult::not_a_number, 0},
        {"-5", NumberResult::not_a_number, 0},
        {"abc", NumberResult::not_a_number, 0},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t fps = 0;
        EXPECT_EQ(parse_count(c.text, 1000, fps), c.result);
        if (c.result == NumberResult::ok) {
            EXPECT_EQ(fps, c.ms);
        }
    }
}

// One command line without the program's name, and what it should parse to. The fields after
// result matter only in rows that expect a capture.
struct ArgsCase {
    std::vector<const char*> args;
    ArgsResult result;
    CaptureOutput output;
    uint32_t fps, from_ms, to_ms;
    // Last and with a default, so that rows without --renderer can leave it out and expect the cpu
    // path.
    FramePath renderer = FramePath::cpu;
};

TEST(CaptureArgs, CommandLinesPickTheOutputAndRange)
{
    using O = CaptureOutput;
    using R = ArgsResult;
    // The name after --out picks the output: .mp4 in either case is a video, .png together with
    // --at a still, a bare name a set of frames. Without options the rate is 60 and the range 0 to
    // 58000 ms. File endings ignore case but renderer names do not: SHOW.MP4 passes, GL is
    // refused.
    const ArgsCase cases[] = {
        {{"--out", "show.mp4"}, R::capture, O::video, 60, 0, 58000},
        {{"--out", "SHOW.MP4", "--fps", "30", "--from", "10", "--to", "11"}, R::capture, O::video,
         30, 10000, 11000},
        {{"--to", "2.5", "--out", "frames"}, R::capture, O::frames, 60, 0, 2500},
        {{"--dry-run", "--from", "57"}, R::capture, O::nothing, 60, 57000, 58000},
        {{"--at", "17.25", "--out", "still.png"}, R::capture, O::still, 60, 0, 58000},
        {{"--renderer", "gl", "--out", "f"}, R::capture, O::frames, 60, 0, 58000, FramePath::gl},
        {{"--renderer", "cpu", "--dry-run"}, R::capture, O::nothing, 60, 0, 58000},
        {{"--at", "17.25", "--renderer", "gl", "--out", "s.png"}, R::capture, O::still, 60, 0,
         58000, FramePath::gl},
        {{"--help"}, R::help, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--version"}, R::version, O::frames, 0, 0, 0},
        {{}, R::bad, O::frames, 0, 0, 0},                          // no --out
        {{"--out"}, R::bad, O::frames, 0, 0, 0},                   // no value
        {{"--out", ""}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--speed", "2"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--from", "5", "--to", "5"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--from", "6", "--to", "5"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--from", "58"}, R::bad, O::frames, 0, 0, 0},  // nothing after it
        {{"--out", "a.mp4", "--to", "60"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--fps", "0"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--fps", "x"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.png"}, R::bad, O::frames, 0, 0, 0},          // a still needs --at
        {{"--dry-run", "--out", "a.mp4"}, R::bad, O::frames, 0, 0, 0},
        {{"--at", "3"}, R::bad, O::frames, 0, 0, 0},
        {{"--at", "3", "--fps", "30", "--out", "a.png"}, R::bad, O::frames, 0, 0, 0},
        {{"--at", "58.5", "--out", "a.png"}, R::bad, O::frames, 0, 0, 0},
        {{"--renderer", "vulkan", "--out", "a.mp4"}, R::bad, O::frames, 0, 0, 0},
        {{"--renderer", "GL", "--out", "a.mp4"}, R::bad, O::frames, 0, 0, 0},
        {{"--out", "a.mp4", "--renderer"}, R::bad, O::frames, 0, 0, 0},
    };
    for (const ArgsCase& c : cases) {
        // The program's name fills slot 0 as in main, but no null follows the last word. The
        // parser has to stop by the count: in the row that ends in --out, looking for its value
        // would run past the vector.
        std::vector<const char*> argv = {"korvan-capture"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* arg : c.args)
            line += std::string(arg) + " ";
        SCOPED_TRACE(line);
        CaptureRequest request;
        std::string why;
        ArgsResult result = parse_capture_args(int(argv.size()), argv.data(), 58000, request, why);
        EXPECT_EQ(result, c.result);
        if (result == R::bad) {
            EXPECT_FALSE(why.empty());
        }
        // EXPECT_EQ lets the test go on after a mismatch, so both results are asked: a request is
        // compared only when one was parsed and one was expected.
        if (result != R::capture || c.result != R::capture)
            continue;
        EXPECT_EQ(request.output, c.output);
        EXPECT_EQ(request.renderer, c.renderer);
        // Both still rows use --at 17.25, hence the fixed number; a row with another moment would
        // need a field of its own. The rate and range in these rows are not compared.
        if (c.output == O::still) {
            EXPECT_EQ(request.at_ms, 17250u);
            continue;
        }
        EXPECT_EQ(request.fps, c.fps);
        EXPECT_EQ(request.from_ms, c.from_ms);
        EXPECT_EQ(request.to_ms, c.to_ms);
    }
}

TEST(CaptureTiming, RangesHoldExactlyTheFramesWhoseMomentFallsInThem)
{
    // Moments are cut to whole milliseconds, not rounded: 2 frames at 3 a second are 666.67 ms and
    // give 666.
    EXPECT_EQ(frame_elapsed_ms(1, 30), 33u);
    EXPECT_EQ(frame_elapsed_ms(3480, 60), 58000u);
    EXPECT_EQ(frame_elapsed_ms(2, 3), 666u);
    // One second at 30 frames a second is 30 frames, wherever it starts.
    EXPECT_EQ(frames_between(0, 1000, 30).count, 30u);
    // The start belongs to the range and the end does not: frame 300 falls on 10000 ms exactly and
    // is in, frame 330 falls on 11000 and is out, which leaves 300 to 329.
    EXPECT_EQ(frames_between(10000, 11000, 30).first, 300u);
    EXPECT_EQ(frames_between(10000, 11000, 30).count, 30u);
    // The whole show at 60: 58 s of frames, the last 16 ms before the end.
    EXPECT_EQ(frames_between(0, 58000, 60).count, 3480u);
    EXPECT_EQ(frames_between(10, 20, 30).count, 0u);  // between frames 0 (0 ms) and 1 (33 ms)

    // Against a plain walk over every frame of the show, for awkward rates and ranges.
    const uint32_t rates[] = {1, 3, 7, 24, 29, 30, 60, 144, 999, 1000};
    // Edges lie on frame moments and right beside them: 33 and 34 around frame 1 at 30 a second,
    // 57983 on frame 3479, the last one at 60.
    const uint32_t edges[] = {0, 1, 33, 34, 999, 1000, 1001, 17999, 18000, 57983, 57999, 58000};
    for (uint32_t fps : rates) {
        for (uint32_t from : edges) {
            for (uint32_t to : edges) {
                // Empty and reversed ranges are not asked of frames_between; the command line
                // already refuses them.
                if (from >= to)
                    continue;
                SCOPED_TRACE(std::to_string(fps) + " fps, " + std::to_string(from) + " to " +
                             std::to_string(to));
                uint64_t first = 0, count = 0;
                for (uint64_t k = 0; frame_elapsed_ms(k, fps) < to; ++k) {
                    // The count goes up only for frames inside the range, so it is 0 exactly once,
                    // at the first of them.
                    if (frame_elapsed_ms(k, fps) >= from && count++ == 0)
                        first = k;
                }
                FrameRange range = frames_between(from, to, fps);
                EXPECT_EQ(range.count, count);
                // A range without frames has no first frame to compare, for example 1 to 33 ms at
                // 1 frame a second.
                if (count) {
                    EXPECT_EQ(range.first, first);
                }
            }
        }
    }
}

// Matches whole arguments, not parts of them: "file:-music.mp3" in the list does not count as
// holding "-music.mp3". The checks for bare names depend on this.
static bool holds(const std::vector<std::string>& arguments, const std::string& text)
{
    return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

TEST(CaptureFfmpeg, PathsReachTheEncoderOnlyAsFileUrls)
{
    VideoPlan plan;
    plan.ffmpeg = "/usr/bin/ffmpeg";
    plan.width = 1280;
    plan.height = 720;
    plan.fps = 30;
    plan.frames = 30;
    // 301 frames at 30 a second are 10.033333 s, a start that is not a whole second, so lost
    // fractions would show in the text looked for below.
    plan.music_start_us = frame_video_time_us(301, 30);
    // Bare, these would mean something else to ffmpeg: a leading dash starts an option, a lone
    // dash is standard output, and concat: and http: choose a protocol.
    const char* awkward[] = {"-y.mp4", "concat:a.mp4|b.mp4", "http://example.invalid/x.mp4",
                             "a b;rm -rf x.mp4", "-"};
    for (const char* out : awkward) {
        SCOPED_TRACE(out);
        plan.out = out;
        plan.music = "-music.mp3";
        std::vector<std::string> arguments = video_encoder_arguments(plan);
        EXPECT_EQ(arguments.front(), "/usr/bin/ffmpeg");
        EXPECT_EQ(arguments.back(), std::string("file:") + out);
        EXPECT_TRUE(holds(arguments, "file:-music.mp3"));
        EXPECT_FALSE(holds(arguments, out));
        EXPECT_FALSE(holds(arguments, "-music.mp3"));
    }
    // The plan still holds the last name of the loop and its music.
    std::vector<std::string> arguments = video_encoder_arguments(plan);
    EXPECT_TRUE(holds(arguments, "10.033333"));  // the music starts with frame 301
    EXPECT_TRUE(holds(arguments, "1.000000"));   // and lasts as long as the 30 frames
    EXPECT_TRUE(holds(arguments, "1280x720"));
    EXPECT_TRUE(holds(arguments, "yuv420p"));
    EXPECT_FALSE(holds(arguments, "lavfi"));
    plan.music.clear();
    EXPECT_TRUE(holds(video_encoder_arguments(plan), "lavfi"));  // a silent track instead
}

TEST(CaptureFfmpeg, ProgramsAreFoundOnThePathOnly)
{
    std::string path, looked;
    EXPECT_TRUE(find_program("sh", path, looked));
    EXPECT_EQ(path.substr(path.size() - 3), "/sh");
    EXPECT_FALSE(find_program("no-such-program-korvan", path, looked));
    // After a failed search this text tells where the program was looked for.
    EXPECT_EQ(looked, "on PATH");
}

// The callbacks receive no context argument, so what they saw is kept here.
static std::vector<uint64_t> written_frames;
static std::vector<unsigned char> written_first_bytes;

static bool record_frame(const unsigned char* pixels, uint64_t index, std::string&)
{
    written_frames.push_back(index);
    written_first_bytes.push_back(pixels[0]);
    return true;
}

// The frame is noted before it is refused, so frames 0, 1 and 2 are all recorded although only the
// first two succeed. The reason is set on every call but counts only with a false return.
static bool fail_at_third_frame(const unsigned char*, uint64_t index, std::string& why)
{
    written_frames.push_back(index);
    why = "disk full";
    return index < 2;
}

TEST(CaptureWriter, FramesAreWrittenInOrderWithTheirOwnPixels)
{
    written_frames.clear();
    written_first_bytes.clear();
    start_frame_writer(16, record_frame);
    for (uint64_t i = 0; i < 50; ++i) {
        unsigned char* pixels = next_frame_buffer();
        ASSERT_NE(pixels, nullptr);
        // The frame's own number marks its pixels, so a buffer handed out again before it was
        // written would show up as a wrong byte. All numbers are below 256, so the cast loses
        // nothing.
        pixels[0] = static_cast<unsigned char>(i);
        queue_frame(i);
    }
    std::string why;
    EXPECT_TRUE(finish_frame_writer(why));
    // Stops the test on a wrong size, because the loop below indexes both vectors up to 49.
    ASSERT_EQ(written_frames.size(), 50u);
    for (uint64_t i = 0; i < 50; ++i) {
        EXPECT_EQ(written_frames[i], i);
        EXPECT_EQ(written_first_bytes[i], i);
    }
}

TEST(CaptureWriter, AFailedWriteStopsTheCaptureWithItsReason)
{
    written_frames.clear();
    start_frame_writer(16, fail_at_third_frame);
    uint64_t queued = 0;
    // A null buffer is how the drawing side learns of the failure. The bound ends the loop if that
    // never comes, and how many frames were queued by then is left open.
    for (; queued < 1000; ++queued) {
        unsigned char* pixels = next_frame_buffer();
        if (!pixels)
            break;
        queue_frame(queued);
    }
    EXPECT_LT(queued, 1000u);  // the drawing side was told, and was not left waiting
    std::string why;
    EXPECT_FALSE(finish_frame_writer(why));
    EXPECT_EQ(why, "disk full");
    EXPECT_EQ(written_frames.size(), 3u);  // nothing is written after the failure
}
