// diag/debug_sink_posix.cpp: on POSIX systems the debug output is standard error.
#include "diag/debug_output.h"

#include <cstring>
#include <unistd.h>

void send_debug_text(const char* text)
{
    // One write per line, so lines from several processes never interleave.
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}
