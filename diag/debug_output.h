// diag/debug_output.h: short formatted lines for whoever watches the debug output.
#pragma once

// mingw-w64's C++ runtime formats like glibc (C99 with %zu), not like the older Windows runtime.
#ifdef __MINGW32__
#define DPRINTF_FORMAT gnu_printf
#else
#define DPRINTF_FORMAT printf
#endif

// Formats like printf into a 1024-byte line and sends it to the debug output.
// Returns true when the text was sent, false when "dprintf error." went instead.
bool dprintf(const char* format, ...) __attribute__((format(DPRINTF_FORMAT, 1, 2)));

// Sends one finished piece of text, unchanged, to this system's debug output.
void send_debug_text(const char* text);
