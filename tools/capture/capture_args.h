// tools/capture/capture_args.h: reading korvan-capture's command line into what to capture and where.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "show/renderer_choice.h"

enum class CaptureOutput {
    still,    // --at: one PNG
    video,    // --out PATH.mp4: H.264 with the soundtrack
    frames,   // --out FOLDER: frame-00000.png, frame-00001.png, ...
    nothing,  // --dry-run: render and read every frame, keep none
};

struct CaptureRequest {
    CaptureOutput output = CaptureOutput::frames;
    std::string path;
    uint32_t at_ms = 0;
    uint32_t fps = 60;
    uint32_t from_ms = 0;
    uint32_t to_ms = 0;
    FramePath renderer = FramePath::cpu;  // --renderer: the CPU renderer or GL (llvmpipe here)
};

constexpr uint32_t highest_fps = 1000;

enum class ArgsResult { capture, help, version, bad };

enum class NumberResult { ok, not_a_number, out_of_range };

// Decimal seconds ("12", "0.5", "17.125") as whole milliseconds, further digits dropped: rounded
// down exactly, with no binary rounding on the way. Out of range below 0 or past max_ms.
NumberResult parse_seconds(const char* text, uint32_t max_ms, uint32_t& ms);

// A whole number from 1 to highest.
NumberResult parse_count(const char* text, uint32_t highest, uint32_t& count);

// Fills request from argv for a show of length_ms (the end of --to, and its default); on bad,
// why holds a one-line reason.
ArgsResult parse_capture_args(int argc, const char* const* argv, uint32_t length_ms,
                              CaptureRequest& request, std::string& why);

void print_capture_usage(std::FILE* to);
