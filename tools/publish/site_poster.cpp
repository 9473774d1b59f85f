// tools/publish/site_poster.cpp: loads a site's clouds and logo, draws the poster's moment, encodes it.
#include "tools/publish/site_poster.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "show/plan/show_clouds.h"
#include "tools/publish/site_files_io.h"

// Draws one still of the show on the CPU and saves it as a JPEG. write_poster loads the clouds and
// the logo into the renderer's global scene data, prepares the scene, renders a frame and encodes
// it into memory before writing. Those globals are replaced at each call, so two posters cannot be
// drawn at the same time.
static constexpr int poster_quality = 85;

static void append_bytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<ByteBuffer*>(context);
    auto* begin = static_cast<unsigned char*>(data);
    // stb calls this many times for one picture, so each piece is added to the end.
    bytes->insert(bytes->end(), begin, begin + size);
}

// A file that cannot be read or decoded is left out of the picture, as the show leaves it out.
static PointCloud read_cloud(const std::string& path, ByteBuffer& buffer)
{
    std::string ignored;
    if (!read_bytes(path, buffer, ignored))
        buffer.clear();
    return bind_cloud(buffer);
}

bool write_poster(const std::string& folder, const std::string& path, std::string& why)
{
    city_cloud = read_cloud(folder + "/tokyo.bin", city_buffer);
    tower_cloud = read_cloud(folder + "/tower.bin", tower_buffer);
    ByteBuffer logo_bytes;
    std::string ignored;
    stbi_image_free(logo_image.pixels);
    logo_image = LogoImage{};
    if (read_bytes(folder + "/logo.png", logo_bytes, ignored) && !logo_bytes.empty() &&
        logo_bytes.size() < 0x7fffffffu) {
        int channels = 0;
        logo_image.pixels = stbi_load_from_memory(logo_bytes.data(), int(logo_bytes.size()),
                                                  &logo_image.width, &logo_image.height, &channels, 4);
        if (!logo_image.pixels)
            logo_image = LogoImage{};
    }
    // The site's own show, where it has a show file (a fault of which was told already), with its
    // further clouds.
    read_show_file(folder, ShowFileReport::none);
    load_show_clouds(folder);
    prepare_scene_clouds();
    CpuFrame frame;
    cpu_draw_show_at(frame, poster_moment_ms);
    ByteBuffer jpeg;
    bool encoded = stbi_write_jpg_to_func(append_bytes, &jpeg, frame_width, frame_height, 4,
                                          frame.colour.data(), poster_quality) != 0;
    if (!encoded) {
        why = "cannot encode the poster";
        return false;
    }
    return write_bytes(path, jpeg, why);
}
