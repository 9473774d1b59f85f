// bench/make_dense_content.cpp: writes the default tower and city four times denser, as a finer
// scan of the same places (the clouds raster_bench's dense frames draw), as tower.bin and
// tokyo.bin into a folder, for playing them in the show and the page.
#include <cstdio>
#include <string>

#include "content/city_cloud.h"
#include "assets/cloud_writer.h"
#include "content/dense_cloud.h"
#include "content/tower_cloud.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dense_content DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string why;
    const bool written =
        write_file_atomically(dir + "/tokyo.bin",
                              encode_cloud(densify_cloud(make_city_cloud(), dense_neighbours,
                                                         dense_radius)),
                              why) &&
        write_file_atomically(dir + "/tower.bin",
                              encode_cloud(densify_cloud(make_tower_cloud(), dense_neighbours,
                                                         dense_radius)),
                              why);
    if (!written) {
        std::fprintf(stderr, "make_dense_content: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
