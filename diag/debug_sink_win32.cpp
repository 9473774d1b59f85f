// diag/debug_sink_win32.cpp: on Windows the debug output is the debugger's output.
#include <windows.h>

#include "diag/debug_output.h"

void send_debug_text(const char* text)
{
    OutputDebugStringA(text);
}
