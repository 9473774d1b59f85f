// tools/capture/capture_png.cpp: frames saved as PNG pictures, one file or a numbered sequence in a folder.
#include "tools/capture/capture_png.h"

#include <stb_image_write.h>

#include <cstdio>

#include "system/file_system.h"

// A short write marks the file with an error, which the caller checks once at the end.
static void write_to_file(void* context, void* bytes, int size)
{
    std::fwrite(bytes, 1, size_t(size), static_cast<std::FILE*>(context));
}

bool write_png_from_bottom_rows(const char* path, const unsigned char* pixels, int width,
                                int height)
{
    // stb_image_write keeps this in a plain static: set it on every call, from whichever thread.
    stbi_flip_vertically_on_write(1);
    std::FILE* file = open_file(path, "wb");
    if (!file)
        return false;
    bool ok = stbi_write_png_to_func(write_to_file, file, width, height, 3, pixels, width * 3) != 0;
    ok = !std::ferror(file) && ok;
    return std::fclose(file) == 0 && ok;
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
    return make_folder(folder, why) && folder_is_writable(folder, why);
}
