// diag/debug_output.cpp: dprintf, the one formatter behind every diagnostic line.
#include "diag/debug_output.h"

#include <cstdarg>
#include <cstdio>

bool dprintf(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int produced = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A negative count is the formatter's own failure; it is no more text than an empty one.
    if (produced > 0) {
        send_debug_text(line);
        return true;
    }
    send_debug_text("dprintf error.");
    return false;
}
