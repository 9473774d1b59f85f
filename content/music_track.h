// content/music_track.h: the default soundtrack, synthesized and encoded as MP3.
#pragma once

#include <string>
#include <vector>

#include "assets/cloud_file.h"

constexpr int music_sample_rate = 44100;
constexpr int music_seconds = 58;

// 58 s of interleaved stereo in -1 to 1: a slow pad under the tower, a pulse that builds
// through the flight from 18 s, and a bright resolve into the white from 38 s.
std::vector<float> synthesize_music();

// Encodes interleaved stereo with LAME at 192 kbit/s. False, with the reason, on failure.
bool encode_mp3(const std::vector<float>& samples, ByteBuffer& bytes, std::string& why);
