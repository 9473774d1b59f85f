// content/default_content.cpp: generates each missing default file and writes it in one piece.
#include "content/default_content.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "system/file_system.h"

#include "assets/cloud_writer.h"
#include "content/city_cloud.h"
#include "content/logo_image.h"
#include "content/music_track.h"
#include "content/tower_cloud.h"

// Fills a folder with the default files by walking a table that pairs each file name with the
// function that makes its bytes. write_default_content first settles that the folder exists, then
// for each row either keeps what is there or builds the whole file in memory and writes it. The
// first failure ends the run with its reason in why, and files written before it stay in place.
struct DefaultFile {
    const char* name;
    bool (*make)(ByteBuffer& bytes, std::string& what, std::string& why);
};

static bool make_tower(ByteBuffer& bytes, std::string& what, std::string&)
{
    std::vector<CloudPoint> points = make_tower_cloud();
    bytes = encode_cloud(points);
    what = std::to_string(points.size()) + " points";
    return true;
}

static bool make_city(ByteBuffer& bytes, std::string& what, std::string&)
{
    std::vector<CloudPoint> points = make_city_cloud();
    bytes = encode_cloud(points);
    what = std::to_string(points.size()) + " points";
    return true;
}

static bool make_logo(ByteBuffer& bytes, std::string& what, std::string& why)
{
    LogoPicture logo = make_logo_picture();
    what = std::to_string(logo.width) + " x " + std::to_string(logo.height) + " pixels";
    if (!encode_png(logo, bytes)) {
        why = "cannot encode the logo as PNG";
        return false;
    }
    return true;
}

static bool make_music(ByteBuffer& bytes, std::string& what, std::string& why)
{
    std::vector<float> samples = synthesize_music();
    what = std::to_string(samples.size() / 2 / music_sample_rate) + " s of stereo at " +
           std::to_string(music_sample_rate) + " Hz";
    return encode_mp3(samples, bytes, why);
}

// Rows are made in this order. A further default file needs only a row here and a maker with the
// same signature.
static const DefaultFile default_files[] = {
    {"tower.bin", make_tower},
    {"tokyo.bin", make_city},
    {"logo.png", make_logo},
    {"music.mp3", make_music},
};

// Only a missing path is created; a path that exists as something other than a folder is refused
// and left alone.
static bool ensure_folder(const std::string& dir, std::string& why)
{
    PathKind kind = path_kind(dir);
    if (kind == PathKind::folder)
        return true;
    if (kind != PathKind::missing) {
        why = dir + " is not a folder";
        return false;
    }
    return make_folder(dir, why);
}

bool write_default_content(const std::string& dir, bool force, std::string& why)
{
    if (!ensure_folder(dir, why))
        return false;
    for (const DefaultFile& file : default_files) {
        std::string path = dir + "/" + file.name;
        // Mere existence counts, so an empty or outdated file is kept too unless force is set.
        if (!force && path_kind(path) != PathKind::missing) {
            std::printf("kept %s (it exists; --force replaces it)\n", path.c_str());
            continue;
        }
        auto started = std::chrono::steady_clock::now();
        ByteBuffer bytes;
        std::string what;
        if (!file.make(bytes, what, why))
            return false;
        // The bytes are complete before the target path is touched, so a maker that fails leaves
        // an existing file as it was.
        if (!write_file_atomically(path, bytes, why))
            return false;
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("wrote %s: %s, %zu bytes, %.1f s\n", path.c_str(), what.c_str(),
                    bytes.size(), seconds);
        // Shows each line before the next file's work begins, even when standard output is
        // buffered.
        std::fflush(stdout);
    }
    return true;
}
