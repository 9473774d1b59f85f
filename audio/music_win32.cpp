// audio/music_win32.cpp: the soundtrack on the Windows media control interface's MPEG device.
#include <windows.h>
#include <mmsystem.h>

#include "audio/music.h"
#include "audio/music_win32.h"

// The device of a successful open, the only one ever played or closed.
static MCIDEVICEID music_device;
static bool music_opened = false;

void start_music()
{
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "MPEGVideo";
    open.lpstrElementName = "music.mp3";
    MCIERROR opened = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                                      reinterpret_cast<DWORD_PTR>(&open));
    // A failed open still fills in a device number; it names no device, so nothing is sent to it.
    if (opened != 0)
        return;
    music_device = open.wDeviceID;
    music_opened = true;
    // The whole file, from its start, in the background; nobody listens for the notice.
    MCI_PLAY_PARMS play = {};
    mciSendCommandA(music_device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
}

void close_music()
{
    // Ending the process with the device still open can crash it on the way out.
    if (!music_opened)
        return;
    MCI_GENERIC_PARMS close = {};
    mciSendCommandA(music_device, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
    music_opened = false;
}
