// show/renderer_choice.cpp: telling software GL drivers apart by name, and the forced choice.
#include "show/renderer_choice.h"

#include <cstring>
#include <initializer_list>

bool names_software_rasterizer(const char* renderer)
{
    if (!renderer)
        return false;
    // Mesa's three (llvmpipe, softpipe, and swrast, which calls itself "Software Rasterizer")
    // and the Windows system's own.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic"}) {
        if (std::strstr(renderer, name))
            return true;
    }
    return false;
}

FramePath choose_frame_path(const char* renderer, const char* forced)
{
    if (!renderer)
        return FramePath::gl;
    if (forced && !std::strcmp(forced, "gl"))
        return FramePath::gl;
    if (forced && !std::strcmp(forced, "cpu"))
        return FramePath::cpu;
    return names_software_rasterizer(renderer) ? FramePath::cpu : FramePath::gl;
}
