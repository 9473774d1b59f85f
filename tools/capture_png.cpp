// tools/capture_png.cpp: frames saved as PNG pictures, one file or a numbered sequence in a folder.
#include "tools/capture_png.h"

#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool write_png_from_bottom_rows(const char* path, const unsigned char* pixels, int width,
                                int height)
{
    // stb_image_write keeps this in a plain static: set it on every call, from whichever thread.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path, width, height, 3, pixels, width * 3) != 0;
}

std::string frame_file_name(const std::string& folder, uint64_t index)
{
    char name[40];
    std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(index));
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool prepare_frame_folder(const std::string& folder, std::string& why)
{
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        why = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        why = "cannot write in the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
