// app/platform_sdl.cpp: the show's window, GL context, messages, clock and exit on SDL2; and main.
#include <SDL.h>
#include <unistd.h>

#include "app/driver_rules.h"
#include "app/platform.h"
#include "app/run_show.h"
#include "app/show_window_sdl.h"
#include "diag/debug_output.h"
#include "show/projection.h"
#include "system/heap_settings.h"

SDL_Window* show_window;

void create_gl_window(int x, int y, int width, int height, const char* caption, uint32_t style)
{
    (void)style;  // SDL has no window styles; borderless is asked for below.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        dprintf("no window: %s\n", SDL_GetError());
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    show_window = SDL_CreateWindow(caption, x, y, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS |
                                       SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
    if (!show_window) {
        dprintf("no window: %s\n", SDL_GetError());
        return;
    }
    SDL_GLContext context = SDL_GL_CreateContext(show_window);
    if (!context)
        dprintf("no GL context: %s\n", SDL_GetError());
    SDL_GL_MakeCurrent(show_window, context);
    // From the size asked for, never from the drawable or the screen.
    set_show_projection(width, height);
    SDL_SetWindowPosition(show_window, x, y);
    SDL_ShowWindow(show_window);
    SDL_RaiseWindow(show_window);
    SDL_ShowCursor(SDL_DISABLE);
}

Message take_message()
{
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return Message::none;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
        return Message::escape;
    return Message::other;
}

uint32_t clock_ms()
{
    return SDL_GetTicks();
}

void swap_display()
{
    if (show_window)
        SDL_GL_SwapWindow(show_window);
}

void end_process()
{
    // No destructors, no SDL_Quit: the system reclaims everything.
    _exit(0);
}

int main(int, char**)
{
    use_steady_heap();
    ask_driver_for_no_fma_rules();
    // Before SDL starts anything: Ctrl+C and termination signals end the process as the system
    // ends it, never as a quit event that the loop would ignore.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    run_show();
}
