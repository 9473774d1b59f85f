// app/offscreen/offscreen_gl_win32.cpp: a WGL context on a hidden window of the system's own static class,
// for the tools on Windows.
#include "app/offscreen/offscreen_gl.h"

#include <windows.h>
#include <GL/gl.h>

#include "show/projection.h"

bool create_offscreen_gl(int width, int height, std::string& why)
{
    // Never shown: drawing goes to its back buffer, read back from there.
    HWND window = CreateWindowExA(0, "STATIC", "korvan-capture", WS_POPUP, 0, 0, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HDC device = window ? GetDC(window) : nullptr;
    if (!device) {
        why = "no hidden window for an OpenGL context";
        return false;
    }
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    request.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(device, &request);
    HGLRC context = nullptr;
    if (format != 0 && SetPixelFormat(device, format, &request))
        context = wglCreateContext(device);
    if (!context || !wglMakeCurrent(device, context)) {
        why = "no OpenGL context through WGL on this system";
        return false;
    }
    set_show_projection(width, height);
    return true;
}
