// app/run_show.h: the start-up sequence, the message loop and the per-frame step.
#pragma once

// Starts the show and runs the message loop until the process ends; never returns.
[[noreturn]] void run_show();

// Reads the clock, draws that moment, then ends the process or shows the frame.
void render_frame();
