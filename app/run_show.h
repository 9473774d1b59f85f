// app/run_show.h: the start-up sequence, the message loop and the per-frame step.
#pragma once

#include <cstdint>

// Starts the show and runs the message loop until the process ends; never returns.
[[noreturn]] void run_show();

// Reads the clock, draws that moment, then ends the process or shows the frame.
void render_frame();

// Draws the show at elapsed ms into the window's back buffer, by GL or on the CPU (chosen at the
// first call from the GL driver and KORVAN_RENDERER); true when the show is over.
bool draw_frame_at(uint32_t elapsed);
