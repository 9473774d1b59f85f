// app/offscreen/offscreen_gl.h: a hidden GL context for drawing the show with no window and no display.
#pragma once

#include <string>
#include <vector>

// Makes a width x height compatibility context current (8 bits per colour, 24-bit depth) with the
// show's projection set. False, with the reason in why, when none can be had.
bool create_offscreen_gl(int width, int height, std::string& why);

// Reads the picture drawn so far as width x height RGB bytes into rgb, rows from the bottom as GL
// keeps them.
void read_picture_from_bottom(int width, int height, unsigned char* rgb);

// Reads the picture drawn so far as RGB bytes, top row first.
void read_picture_rgb(int width, int height, std::vector<unsigned char>& rgb);
