// app/platform.h: the few system services the show runs on; one implementation per system.
#pragma once

#include <cstdint>

// The window style the show asks for: a popup, with no border or caption.
constexpr uint32_t window_style_popup = 0x80000000u;

// Creates the hidden window with a double-buffered RGBA context (24 colour and 24 depth bits),
// sets the show's projection, then makes the window topmost, shows it and hides the cursor.
// With no window or context the show still runs, drawing nothing.
void create_gl_window(int x, int y, int width, int height, const char* caption, uint32_t style);

// Asks for a temporary 1280 x 720 display mode at the current colour depth; the outcome goes
// into display_mode_switched. The previous mode comes back however the process ends.
void switch_display_mode();
extern bool display_mode_switched;

// What one turn of the message loop found.
enum class Message { none, escape, other };

// Takes one pending message, if any; any other than Escape is handled here.
Message take_message();

// The system millisecond clock, wrapping at 2^32.
uint32_t clock_ms();

// Shows the frame just drawn.
void swap_display();

// Ends the process at once with exit code 0, with no clean-up of the program's own.
[[noreturn]] void end_process();
