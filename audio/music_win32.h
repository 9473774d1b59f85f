// audio/music_win32.h: letting go of the soundtrack's media device as the process ends.
#pragma once

// Closes the device start_music opened, waiting until it is closed; does nothing if none opened.
void close_music();
