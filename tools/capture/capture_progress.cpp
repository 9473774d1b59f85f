// tools/capture/capture_progress.cpp: the progress bar on standard error while a capture runs.
#include "tools/capture/capture_progress.h"

#include <chrono>
#include <cstdio>

#include "system/file_system.h"

// Reports how far a capture has come on standard error. start_progress sets the file-wide total,
// clock and output style; show_progress then draws or skips according to that style, and
// finish_progress closes with a summary. progress_line keeps no state and only formats what it is
// given.
static uint64_t total_frames = 0;
static double started_at = 0.0;
static double drawn_at = 0.0;
static bool on_terminal = false;
static uint64_t next_line_tenth = 1;  // plain lines: the next tenth of the way to report

static double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static std::string clock_text(double seconds)
{
    // Rounded before it is split, so 59.6 seconds reads "1:00" and not "0:60".
    long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string progress_line(uint64_t done, uint64_t total, double seconds)
{
    const int width = 30;
    // 15 of 60 frames fill 15 * 30 / 60 = 7 places; a total of 0 shows a full bar. done must not
    // exceed total, or the subtractions below go wrong.
    int filled = total ? int(done * width / total) : width;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(width - filled), '.');
    double rate = seconds > 0.0 ? double(done) / seconds : 0.0;
    std::string left = rate > 0.0 ? clock_text(double(total - done) / rate) : "?";
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %llu/%llu frames  %.1f frames/s  %s left", bar.c_str(),
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  rate, left.c_str());
    return text;
}

void start_progress(uint64_t total)
{
    total_frames = total;
    started_at = now_seconds();
    drawn_at = 0.0;
    on_terminal = standard_error_is_terminal();
    next_line_tenth = 1;
}

void show_progress(uint64_t done)
{
    double now = now_seconds();
    // The test on done lets the last frame through however soon it follows the previous redraw.
    if (on_terminal) {
        // Ten redraws a second are enough to read and cost nothing.
        if (now - drawn_at < 0.1 && done < total_frames)
            return;
        drawn_at = now;
        // Returns to the start of the line and erases to its end, so a shorter text leaves no
        // remains of a longer one.
        std::fprintf(stderr, "\r%s\033[K", progress_line(done, total_frames, now - started_at).c_str());
        return;
    }
    if (next_line_tenth > 10 || done * 10 < next_line_tenth * total_frames)
        return;
    // One frame can pass several tenths: with 4 frames, the first passes tenths 1 and 2, and a
    // single line is printed for both.
    while (next_line_tenth <= 10 && done * 10 >= next_line_tenth * total_frames)
        ++next_line_tenth;
    std::fprintf(stderr, "%s\n", progress_line(done, total_frames, now - started_at).c_str());
}

void finish_progress(uint64_t done, const char* verb)
{
    double seconds = now_seconds() - started_at;
    // The redrawn bar never ends its own line.
    if (on_terminal)
        std::fprintf(stderr, "\n");
    std::fprintf(stderr, "%s %llu frames in %.1f s (%.1f frames/s)\n", verb,
                 static_cast<unsigned long long>(done), seconds,
                 seconds > 0.0 ? double(done) / seconds : 0.0);
}
