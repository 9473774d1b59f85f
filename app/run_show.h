// app/run_show.h: the start-up sequence, the message loop and the per-frame step.
#pragma once

#include <cstdint>

// Starts the show and runs the message loop until the process ends; never returns.
[[noreturn]] void run_show();

// Draws the next frame, then ends the process or shows the frame.
void render_frame();

// Puts the next frame into the window's back buffer, by GL or on the CPU (chosen at the first
// call from the GL driver and KORVAN_RENDERER); true, with nothing put there, when the show is
// over. Each frame's moment comes from read_elapsed, called as its drawing starts: by GL at once;
// on the CPU the frame shown now was started at the last call, and this call starts the next.
bool draw_next_frame(uint32_t (*read_elapsed)());
