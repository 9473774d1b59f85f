// content/logo_image.h: the default logo, the word "korvan" drawn from strokes with transparency.
#pragma once

#include <vector>

#include "assets/cloud_file.h"

// RGBA pixels, rows from the top.
struct LogoPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// The wordmark. The logo renderer stretches a picture of aspect w/h to (w/h)^2 on screen, so the
// letters are drawn narrowed by the square root of the word's aspect and come out right there.
LogoPicture make_logo_picture();

bool encode_png(const LogoPicture& logo, ByteBuffer& bytes);
