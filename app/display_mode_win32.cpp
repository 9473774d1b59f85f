// app/display_mode_win32.cpp: the temporary 1280 x 720 display mode at the screen's own depth.
#include <windows.h>

#include "app/platform.h"

bool display_mode_switched = false;

void switch_display_mode()
{
    HDC screen = GetDC(nullptr);
    int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);

    static_assert(sizeof(DEVMODEA) == 156);
    DEVMODEA request = {};
    request.dmSize = 156;
    request.dmDriverExtra = 0;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    request.dmBitsPerPel = DWORD(depth);
    request.dmPelsWidth = 1280;
    request.dmPelsHeight = 720;
    // Temporary: the system puts the previous mode back when the process ends.
    display_mode_switched = ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}
