// diag/debug_output.h: short formatted lines for whoever watches the debug output.
#pragma once

// Formats like printf into a 1024-byte line and sends it to the debug output.
// Returns true when the text was sent, false when "dprintf error." went instead.
bool dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends one finished piece of text, unchanged, to this system's debug output.
void send_debug_text(const char* text);
