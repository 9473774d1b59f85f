// app/platform_win32.cpp: the show's window, GL context, messages, clock and exit on Win32; WinMain.
#include <windows.h>
#include <mmsystem.h>
#include <GL/gl.h>

#include "app/platform.h"
#include "app/run_show.h"
#include "audio/music_win32.h"
#include "show/projection.h"

// The window's device context, kept for every buffer swap until the process ends.
static HDC display_context;

// Double-buffered RGBA with 24 colour and 24 depth bits; everything else left at 0.
static PIXELFORMATDESCRIPTOR show_pixel_format()
{
    static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = 40;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    return request;
}

void create_gl_window(int x, int y, int width, int height, const char* caption, uint32_t style)
{
    // The system's own button class: no window class or window procedure of our own.
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, "BUTTON", caption, style, x, y, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return;
    display_context = GetDC(window);
    PIXELFORMATDESCRIPTOR request = show_pixel_format();
    HGLRC context = nullptr;
    int format = ChoosePixelFormat(display_context, &request);
    if (format != 0 && SetPixelFormat(display_context, format, &request))
        context = wglCreateContext(display_context);
    // With no context this leaves none current, and every GL call after it does nothing.
    wglMakeCurrent(display_context, context);
    // From the size asked for, never from the screen.
    set_show_projection(width, height);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
    ShowCursor(FALSE);
}

Message take_message()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return Message::none;
    // Escape is taken on the character the key press turns into; that one is never dispatched.
    if (message.message == WM_CHAR && message.wParam == 27)
        return Message::escape;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return Message::other;
}

uint32_t clock_ms()
{
    return timeGetTime();
}

void swap_display()
{
    SwapBuffers(display_context);
}

void end_process()
{
    close_music();
    ExitProcess(0);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    run_show();
}
