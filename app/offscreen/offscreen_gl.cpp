// app/offscreen/offscreen_gl.cpp: a Mesa surfaceless EGL pbuffer context, so tools and tests need no display.
#include "app/offscreen/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cstring>

#include "app/driver_rules.h"
#include "show/projection.h"

// Gives an initialised display or EGL_NO_DISPLAY; a missing entry point, a refused display and a
// failed eglInitialize all look the same to the caller.
static EGLDisplay open_display()
{
    // Has to come before eglInitialize, which can load the driver: llvmpipe reads the override
    // once, so setting it later would change nothing.
    ask_driver_for_no_fma_rules();
    // An extension function, so its address is asked for at run time and may be null.
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
        EGLDisplay display =
            get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    return EGL_NO_DISPLAY;
}

// Mesa lists deeper colour formats first; the show's picture is 8 bits a channel, no alpha.
static bool choose_rgb8_config(EGLDisplay display, EGLConfig& chosen)
{
    // EGL treats these colour and depth sizes as minimums, so deeper formats match too and the
    // exact test is left to the loop below.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                             EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig configs[64];
    EGLint found = 0;
    // A call that succeeds with no match leaves found at 0, and the loop then falls through to
    // false.
    if (!eglChooseConfig(display, wanted, configs, 64, &found))
        return false;
    for (EGLint i = 0; i < found; ++i) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        // A configuration with 10-bit colours and 2-bit alpha meets the request above but is
        // passed over here.
        if (red == 8 && green == 8 && blue == 8 && alpha == 0) {
            chosen = configs[i];
            return true;
        }
    }
    return false;
}

// Writes why only on failure; on success the context stays current on the calling thread.
bool create_offscreen_gl(int width, int height, std::string& why)
{
    EGLDisplay display = open_display();
    if (display == EGL_NO_DISPLAY) {
        why = "no surfaceless EGL display (is Mesa's EGL installed?)";
        return false;
    }
    EGLConfig config;
    if (!choose_rgb8_config(display, config)) {
        why = "no EGL configuration with 8-bit RGB and a 24-bit depth buffer";
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE) {
        why = "could not create an EGL pbuffer";
        return false;
    }
    // EGL's default API is OpenGL ES, so desktop OpenGL must be bound before eglCreateContext.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        why = "could not make an OpenGL context current";
        return false;
    }
    set_show_projection(width, height);
    return true;
}
