// app/display_mode_sdl.cpp: the temporary 1280 x 720 display mode on SDL2.
#include "app/platform.h"

bool display_mode_switched = false;

void switch_display_mode()
{
    display_mode_switched = false;
}
