// tools/capture/capture_progress.h: the progress bar on standard error while a capture runs.
#pragma once

#include <cstdint>
#include <string>

// Starts timing a capture of total frames. On a terminal the bar is redrawn in place; otherwise
// it is written as a plain line at every tenth of the way.
void start_progress(uint64_t total);

// done frames are finished.
void show_progress(uint64_t done);

// Ends the bar and prints the summary line: frames, seconds taken and frames a second.
void finish_progress(uint64_t done, const char* verb);

// The bar's text for done of total frames after seconds; what is left is estimated from the pace.
std::string progress_line(uint64_t done, uint64_t total, double seconds);
