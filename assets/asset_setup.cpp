// assets/asset_setup.cpp: start-up loading of the two clouds and the logo.
#include "assets/asset_setup.h"

#include <stb_image.h>

#include "diag/debug_output.h"

ByteBuffer city_buffer;
PointCloud city_cloud;
ByteBuffer tower_buffer;
PointCloud tower_cloud;
LogoImage logo_image;

PointCloud load_cloud(const char* path, ByteBuffer& buffer)
{
    bool opened = load_file(path, buffer);
    if (!opened)
        dprintf("not loaded\n");
    PointCloud cloud = bind_cloud(buffer);
    // A file that was read but holds no valid cloud is reported once too.
    if (opened && !cloud.points)
        dprintf("not loaded\n");
    return cloud;
}

LogoImage load_logo(const char* path)
{
    LogoImage logo;
    int channels = 0;
    logo.pixels = stbi_load(path, &logo.width, &logo.height, &channels, 4);
    // Some decoders report the size before they fail; without pixels there is no size.
    if (!logo.pixels || logo.width <= 0 || logo.height <= 0) {
        logo.width = 0;
        logo.height = 0;
    }
    return logo;
}

void load_show_files()
{
    city_cloud = load_cloud("tokyo.bin", city_buffer);
    tower_cloud = load_cloud("tower.bin", tower_buffer);
    // Nothing else holds the pixels of a logo loaded before.
    stbi_image_free(logo_image.pixels);
    logo_image = load_logo("logo.png");
    dprintf("logo loaded %d x %d\n", logo_image.width, logo_image.height);
}
