// app/show_window_sdl.h: the show's one SDL window, shared by the SDL parts of the platform layer.
#pragma once

#include <SDL.h>

// Null until create_gl_window made it, and when it could not.
extern SDL_Window* show_window;
