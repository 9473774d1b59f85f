// diag/debug_sink_web.cpp: in a browser the debug output is the console, through the page.
#include <emscripten/emscripten.h>

#include "diag/debug_output.h"

EM_JS(void, page_debug_text, (const char* text), { Module.debugText(UTF8ToString(text)); });

void send_debug_text(const char* text)
{
    page_debug_text(text);
}
