// tools/capture/capture_ffmpeg.h: the ffmpeg program as a video encoder fed raw frames through a pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the encoder makes: frames at fps of width x height RGB, with a soundtrack taken from
// music (cut from music_start_us for the video's length) or, when music is empty, silence.
struct VideoPlan {
    std::string ffmpeg;  // the program's path
    std::string out;     // the .mp4 to write
    std::string music;   // the soundtrack file, or empty for a silent track
    int width = 0;
    int height = 0;
    uint32_t fps = 0;
    uint64_t frames = 0;
    uint64_t music_start_us = 0;
};

// True when ffmpeg can decode an audio stream from the file.
bool audio_decodes(const std::string& ffmpeg, const std::string& path);

// The encoder's whole argument vector, program first. Paths are passed as "file:" URLs, so no
// name (one starting with "-", or holding ":") can be read as an option or another protocol.
std::vector<std::string> video_encoder_arguments(const VideoPlan& plan);

// Starts the encoder with its standard input on a pipe from this process.
bool start_video_encoder(const VideoPlan& plan, std::string& why);

// Sends one frame whose rows run from the bottom, as GL reads them; the encoder gets them top
// row first. False with a reason when the encoder has stopped taking frames.
bool send_video_frame(const unsigned char* pixels, std::string& why);

// Closes the pipe and waits for the encoder; false with a reason unless it finished cleanly.
bool finish_video_encoder(std::string& why);

// Stops an encoder that is still running (after a failure) and waits for it.
void stop_video_encoder();
