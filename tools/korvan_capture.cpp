// tools/korvan_capture.cpp: draws the show at chosen moments with no window and saves the pictures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "app/offscreen_gl.h"
#include "assets/asset_setup.h"
#include "show/schedule.h"

static const int picture_width = 1280;
static const int picture_height = 720;

static void print_usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: korvan-capture --at SECONDS --out FILE.png\n"
                 "\n"
                 "Draws the show as it is SECONDS into its run (0 to 58) from the data files in\n"
                 "the working folder, with no window or display, and saves the picture as PNG.\n");
}

static int fail(const char* reason)
{
    std::fprintf(stderr, "korvan-capture: %s\n", reason);
    return 1;
}

// Seconds into the show as whole milliseconds, rounded down; false when outside the show.
static bool parse_moment(const char* text, uint32_t& elapsed)
{
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds * 1000.0 > double(show_length_ms))
        return false;
    elapsed = uint32_t(std::floor(seconds * 1000.0));
    return true;
}

int main(int argc, char** argv)
{
    const char* at = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--at") && i + 1 < argc)
            at = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else {
            print_usage(stderr);
            return 2;
        }
    }
    if (!at || !out) {
        print_usage(stderr);
        return 2;
    }
    uint32_t elapsed = 0;
    if (!parse_moment(at, elapsed))
        return fail("--at must be a time in seconds from 0 to 58");

    std::string why;
    if (!create_offscreen_gl(picture_width, picture_height, why))
        return fail(why.c_str());
    load_assets();
    draw_show_at(elapsed);
    std::vector<unsigned char> rgb;
    read_picture_rgb(picture_width, picture_height, rgb);
    if (!stbi_write_png(out, picture_width, picture_height, 3, rgb.data(), picture_width * 3)) {
        std::string reason = std::string("cannot write ") + out;
        return fail(reason.c_str());
    }
    return 0;
}
