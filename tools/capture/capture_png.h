// tools/capture/capture_png.h: frames saved as PNG pictures, one file or a numbered sequence in a folder.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height RGB pixels whose rows run from the bottom (as GL reads them) as a PNG
// with the top row first. False when the file cannot be written.
bool write_png_from_bottom_rows(const char* path, const unsigned char* pixels, int width,
                                int height);

// "folder/frame-00042.png" for index 42.
std::string frame_file_name(const std::string& folder, uint64_t index);

// Makes the folder if it does not exist (not its parents); false with a reason when it cannot be
// made or is not a folder that can be written to.
bool prepare_frame_folder(const std::string& folder, std::string& why);
