// tools/capture/capture_ffmpeg.cpp: the ffmpeg program as a video encoder fed raw frames through a pipe.
#include "tools/capture/capture_ffmpeg.h"

#include <cstdio>
#include <utility>

#include "system/child_process.h"

// Runs ffmpeg as a child process and feeds it raw RGB frames. start_video_encoder launches it and
// stores the frame size, send_video_frame needs both in place, and finish_video_encoder or
// stop_video_encoder ends the run. Those two set encoder to null as they hand it over, so stopping
// after finishing does nothing. The state is file-wide, so one encoder runs at a time.
static ChildProcess* encoder = nullptr;
static int frame_width = 0;
static int frame_height = 0;

// Uses integers only, with the fraction padded to six digits: 2033333 becomes "2.033333".
static std::string seconds_text(uint64_t us)
{
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    return text;
}

bool audio_decodes(const std::string& ffmpeg, const std::string& path)
{
    // Decodes up to one second of the first audio stream and discards it, so a file that opens but
    // has no usable audio gives false.
    std::vector<std::string> arguments = {ffmpeg, "-nostdin", "-v", "error", "-i", "file:" + path,
                                          "-map", "0:a:0", "-t", "1", "-f", "null", "-"};
    ChildProcess* probe = start_child(arguments, false, true);
    std::string status;
    return probe && finish_child(probe, status);
}

std::vector<std::string> video_encoder_arguments(const VideoPlan& plan)
{
    // 90 frames at 60 a second give 1500000 us, "1.500000". plan.fps must not be 0.
    std::string length = seconds_text(plan.frames * 1000000 / plan.fps);
    std::vector<std::string> arguments = {
        plan.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        // The frames, raw from the pipe.
        "-f", "rawvideo", "-pixel_format", "rgb24",
        "-video_size", std::to_string(plan.width) + "x" + std::to_string(plan.height),
        "-framerate", std::to_string(plan.fps), "-i", "pipe:0"};
    // Either branch adds exactly one input after the frames, so the sound is input 1 for the -map
    // below.
    if (plan.music.empty()) {
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=44100"});
    } else {
        arguments.insert(arguments.end(), {"-ss", seconds_text(plan.music_start_us), "-t", length,
                                           "-i", "file:" + plan.music});
    }
    // Both apad and the silent source run without end; the last -t is what stops the output.
    arguments.insert(arguments.end(),
                     {"-map", "0:v:0", "-map", "1:a:0",
                      "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                      // Music shorter than the video is made up with silence to its end.
                      "-af", "apad", "-c:a", "aac", "-b:a", "192k",
                      "-t", length, "-movflags", "+faststart", "-f", "mp4", "file:" + plan.out});
    return arguments;
}

bool start_video_encoder(const VideoPlan& plan, std::string& why)
{
    encoder = start_child(video_encoder_arguments(plan), true, false);
    if (!encoder) {
        why = "cannot start " + plan.ffmpeg;
        return false;
    }
    frame_width = plan.width;
    frame_height = plan.height;
    return true;
}

bool send_video_frame(const unsigned char* pixels, std::string& why)
{
    // Row by row, last row first: the picture goes out top row first with no copy.
    const size_t row_bytes = size_t(frame_width) * 3;
    // r is signed so that the loop can end below row 0. A failure part way leaves an incomplete
    // frame in the pipe, and raw video has no marks to start again from.
    for (int r = frame_height - 1; r >= 0; --r) {
        std::string reason;
        switch (feed_child(*encoder, pixels + size_t(r) * row_bytes, row_bytes, reason)) {
        case Fed::all: continue;
        case Fed::closed: why = "ffmpeg stopped taking frames"; return false;
        case Fed::failed: why = "cannot send a frame to ffmpeg: " + reason; return false;
        }
    }
    return true;
}

bool finish_video_encoder(std::string& why)
{
    // With no encoder running there is nothing to report, and why is left as it was.
    if (!encoder)
        return true;
    std::string status;
    bool ok = finish_child(std::exchange(encoder, nullptr), status);
    if (!ok)
        why = "ffmpeg " + status;
    return ok;
}

void stop_video_encoder()
{
    if (encoder)
        stop_child(std::exchange(encoder, nullptr));
}
