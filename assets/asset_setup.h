// assets/asset_setup.h: everything the show draws, loaded once at start-up and kept to the end.
#pragma once

#include <cstdint>

#include "assets/cloud_file.h"

// The decoded logo: width x height RGBA pixels, rows from the top; 0 x 0 with no pixels when
// nothing was decoded.
struct LogoImage {
    int32_t width = 0;
    int32_t height = 0;
    unsigned char* pixels = nullptr;
};

extern ByteBuffer city_buffer;
extern PointCloud city_cloud;    // "tokyo.bin", scenes 1 and 2
extern ByteBuffer tower_buffer;
extern PointCloud tower_cloud;   // "tower.bin", scene 0
extern LogoImage logo_image;     // "logo.png", scene 0

// Loads the city, the tower and the logo from the working folder, reports what it got, and
// prepares the GL state every frame relies on (depth test on, buffers cleared).
void load_assets();

// The loading part of load_assets, with no GL: the two clouds and the logo, reported. A second
// call replaces what the first loaded.
void load_show_files();

// Loads one cloud file into buffer and binds it; reports a missing or invalid file.
PointCloud load_cloud(const char* path, ByteBuffer& buffer);

// Decodes an image file into the logo; a failed decode leaves the logo at 0 x 0.
LogoImage load_logo(const char* path);
