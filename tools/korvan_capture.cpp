// tools/korvan_capture.cpp: draws the show frame by frame at its own moments, with no window,
// into a video with its soundtrack, a folder of pictures, or one still.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/offscreen/offscreen_gl.h"
#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "show/plan/show_clouds.h"
#include "show/schedule.h"
#include "system/child_process.h"
#include "system/file_system.h"
#include "system/tool_arguments.h"
#include "tools/capture/capture_args.h"
#include "tools/capture/capture_ffmpeg.h"
#include "tools/capture/capture_pixels.h"
#include "tools/capture/capture_png.h"
#include "tools/capture/capture_progress.h"
#include "tools/capture/capture_timing.h"
#include "tools/capture/capture_writer.h"
#include "tools/tool_version.h"

static const int picture_width = 1280;
static const int picture_height = 720;
static const char* const music_file = "music.mp3";

static std::string frame_folder;
static CpuFrame cpu_frame;

static int fail(const std::string& reason)
{
    std::fprintf(stderr, "korvan-capture: %s\n", reason.c_str());
    return 1;
}

// Draws the moment with the renderer asked for and reads it into pixels, rows from the bottom
// as GL keeps them. Both keep their picture from one call to the next, as the show does.
static void draw_and_read(const CaptureRequest& request, uint32_t elapsed, unsigned char* pixels)
{
    if (request.renderer == FramePath::gl) {
        draw_show_at(elapsed);
        read_picture_from_bottom(picture_width, picture_height, pixels);
    } else {
        cpu_draw_show_at(cpu_frame, elapsed);
        frame_rgb_from_bottom(cpu_frame, pixels);
    }
}

static bool send_to_encoder(const unsigned char* pixels, uint64_t, std::string& why)
{
    return send_video_frame(pixels, why);
}

static bool write_to_folder(const unsigned char* pixels, uint64_t index, std::string& why)
{
    std::string path = frame_file_name(frame_folder, index);
    if (write_png_from_bottom_rows(path.c_str(), pixels, picture_width, picture_height))
        return true;
    why = "cannot write " + path;
    return false;
}

static bool keep_nothing(const unsigned char*, uint64_t, std::string&)
{
    return true;
}

// Opens the video's file once before any work, so that a path that cannot be written is told
// at once. Sets created when the file did not exist before.
static bool check_video_path(const std::string& path, bool& created, std::string& why)
{
    created = path_kind(path) == PathKind::missing;
    // Appending to nothing leaves a file that is there as it was.
    std::FILE* file = open_file(path, "ab");
    if (!file) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

// The CPU renderer needs no GL context: it draws where none can be had (a machine with no display
// or GPU driver).
static bool prepare_drawing(const CaptureRequest& request, std::string& why)
{
    if (request.renderer == FramePath::gl &&
        !create_offscreen_gl(picture_width, picture_height, why))
        return false;
    // What the show loads at start-up, with the same reports; missing files just draw nothing.
    load_assets();
    load_show_clouds("");
    return true;
}

// Draws and reads every frame of range, each handed to sink on the writing thread.
static bool render_frames(const CaptureRequest& request, FrameRange range, FrameSink sink,
                          const char* verb, std::string& why)
{
    start_frame_writer(size_t(picture_width) * picture_height * 3, sink);
    start_progress(range.count);
    uint64_t done = 0;
    for (uint64_t i = 0; i < range.count; ++i) {
        unsigned char* pixels = next_frame_buffer();
        if (!pixels)
            break;
        draw_and_read(request, frame_elapsed_ms(range.first + i, request.fps), pixels);
        queue_frame(i);
        // A frame counts as done once read; the last two finish writing below.
        show_progress(++done);
    }
    bool written = finish_frame_writer(why);
    finish_progress(done, written ? verb : "stopped after");
    return written;
}

static int capture_still(const CaptureRequest& request)
{
    std::string why;
    if (!prepare_drawing(request, why))
        return fail(why);
    std::vector<unsigned char> pixels(size_t(picture_width) * picture_height * 3);
    draw_and_read(request, request.at_ms, pixels.data());
    if (!write_png_from_bottom_rows(request.path.c_str(), pixels.data(), picture_width,
                                    picture_height))
        return fail("cannot write " + request.path);
    return 0;
}

static int capture_frames(const CaptureRequest& request, FrameRange range)
{
    std::string why;
    frame_folder = request.path;
    if (!prepare_frame_folder(frame_folder, why) || !prepare_drawing(request, why))
        return fail(why);
    if (!render_frames(request, range, write_to_folder, "wrote", why))
        return fail(why);
    return 0;
}

static int capture_dry_run(const CaptureRequest& request, FrameRange range)
{
    std::string why;
    if (!prepare_drawing(request, why))
        return fail(why);
    render_frames(request, range, keep_nothing, "rendered", why);
    return 0;
}

static int capture_video(const CaptureRequest& request, FrameRange range)
{
    VideoPlan plan;
    std::string looked;
    if (!find_program("ffmpeg", plan.ffmpeg, looked))
        return fail("ffmpeg was not found " + looked + "; it makes the video (Debian: apt-get "
                    "install ffmpeg; Windows: put ffmpeg.exe beside korvan-capture.exe), or give "
                    "a folder to --out for PNG pictures");
    std::string why;
    bool created = false;
    if (!check_video_path(request.path, created, why))
        return fail(why);
    // From here on a failure leaves no half-made video behind, and no empty file it made.
    bool encoding = false;
    auto give_up = [&](const std::string& reason) {
        stop_video_encoder();
        if (created || encoding)
            remove_file(request.path);
        return fail(reason);
    };
    if (!prepare_drawing(request, why))
        return give_up(why);

    if (path_kind(music_file) == PathKind::file && audio_decodes(plan.ffmpeg, music_file))
        plan.music = music_file;
    else
        std::fprintf(stderr, "korvan-capture: no usable %s: the video's sound track is silent\n",
                     music_file);
    plan.out = request.path;
    plan.width = picture_width;
    plan.height = picture_height;
    plan.fps = request.fps;
    plan.frames = range.count;
    plan.music_start_us = frame_video_time_us(range.first, request.fps);
    if (!start_video_encoder(plan, why))
        return give_up(why);
    encoding = true;  // ffmpeg has truncated the file

    if (!render_frames(request, range, send_to_encoder, "captured", why)) {
        std::string status;
        if (!finish_video_encoder(status))
            why += " (" + status + ")";
        return give_up(why);
    }
    if (!finish_video_encoder(why))
        return give_up(why);
    return 0;
}

static int run_tool(int argc, char** argv)
{
    // The show file decides the show's length, and so the range of --from and --to.
    read_show_file("", ShowFileReport::standard_error);
    CaptureRequest request;
    std::string why;
    switch (parse_capture_args(argc, argv, show_length_ms(), request, why)) {
    case ArgsResult::help: print_capture_usage(stdout); return 0;
    case ArgsResult::version: print_tool_version("korvan-capture"); return 0;
    case ArgsResult::bad:
        std::fprintf(stderr, "korvan-capture: %s (--help shows how it is used)\n", why.c_str());
        return 2;
    case ArgsResult::capture: break;
    }
    // A closed pipe shows up as a failed write, reported, rather than as a silent death.
    survive_broken_pipes();

    if (request.output == CaptureOutput::still)
        return capture_still(request);
    FrameRange range = frames_between(request.from_ms, request.to_ms, request.fps);
    if (range.count == 0)
        return fail("no frame at " + std::to_string(request.fps) + " frames a second falls in the "
                    "range; widen it or raise --fps");
    switch (request.output) {
    case CaptureOutput::video: return capture_video(request, range);
    case CaptureOutput::frames: return capture_frames(request, range);
    default: return capture_dry_run(request, range);
    }
}

int main(int argc, char** argv)
{
    ToolArguments arguments = tool_arguments(argc, argv);
    return run_tool(arguments.argc(), arguments.argv.data());
}
