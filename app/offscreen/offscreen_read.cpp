// app/offscreen/offscreen_read.cpp: reading the picture drawn so far back from GL, on any system.
#include "app/offscreen/offscreen_gl.h"

#include <GL/gl.h>

#include <cstring>

void read_picture_from_bottom(int width, int height, unsigned char* rgb)
{
    // GL pads each packed row to a multiple of 4 bytes by default. At width 5 a row of 15 bytes
    // would take 16, so rows would no longer sit width * 3 bytes apart as the callers expect.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void read_picture_rgb(int width, int height, std::vector<unsigned char>& rgb)
{
    size_t row_bytes = size_t(width) * 3;
    rgb.resize(row_bytes * size_t(height));
    read_picture_from_bottom(width, height, rgb.data());
    std::vector<unsigned char> swap(row_bytes);
    // Rows trade places from both ends inwards. With height 5, rows 0 and 4 then 1 and 3 are
    // swapped and row 2 stays; a height of 0 or 1 swaps nothing.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = rgb.data() + size_t(top) * row_bytes;
        unsigned char* b = rgb.data() + size_t(bottom) * row_bytes;
        std::memcpy(swap.data(), a, row_bytes);
        std::memcpy(a, b, row_bytes);
        std::memcpy(b, swap.data(), row_bytes);
    }
}
