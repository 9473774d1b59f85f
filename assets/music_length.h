// assets/music_length.h: how long an MP3 file plays, from its frame headers alone.
#pragma once

#include <cstddef>

// The decoded length of MPEG audio (layers I to III, any ID3v2 tag before it) in milliseconds:
// the sample count a Xing or Info header gives, less the encoder delay and padding its LAME
// header gives, or else that of every frame header in the file (a Xing or Info frame itself
// holds no sound). False when no frame is found.
bool mp3_length_ms(const unsigned char* bytes, size_t size, double& ms);
