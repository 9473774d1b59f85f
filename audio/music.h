// audio/music.h: the soundtrack, started once just before the show's loop.
#pragma once

// Starts "music.mp3" from the working folder playing in the background, once, from its start.
// With no file or no sound device the show runs silent.
void start_music();
