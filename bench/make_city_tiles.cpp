// bench/make_city_tiles.cpp: writes two georeferenced LAS tiles of a made-up city that meet at
// an edge, for timing korvan-cloud convert on city-sized input: blocks of buildings, parks,
// a river, a dense strip where two flight lines overlap, and noise below the ground and in the sky.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/scan_fixtures.h"

// Fills each tile by drawing one random point at a time, asking what made-up ground, water,
// building or tree stands there, and sometimes pushing the point down or up as noise. The samples
// are rounded to millimetres, encoded as LAS in memory and written in one go. This one state feeds
// each random draw, so the same count gives the same two tiles on each run, and adding or
// reordering draws changes the points after them. It must start above zero, since the shifts and
// XORs would keep a zero state at zero.
static uint64_t state = 0x9E3779B97F4A7C15ull;

static double uniform()
{
    // Three shift-and-XOR steps move the state on. Its top 53 bits, as many as a double holds
    // exactly, are divided by 2 to the 53rd, so the result can be 0 but never reaches 1.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return double(state >> 11) / 9007199254740992.0;
}

static uint64_t block_hash(long bx, long by)
{
    // Depends on the block's numbers alone and not on the random state, so each point in a block
    // finds the same building or park, whichever tile it belongs to.
    uint64_t h = uint64_t(bx) * 0x9E3779B97F4A7C15ull ^ uint64_t(by) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

static const double tile_side = 500, block = 48, street = 10;
static const double east = 390000, north = 5820000;  // a national grid's metres

struct Sample {
    double x, y, z;
    uint8_t cls;
    uint16_t intensity;
    uint16_t red, green, blue;
};

// What lies at (x, y) metres from the tiles' corner, and the height of its top.
static Sample surface(double x, double y)
{
    double ground = 35 + 0.004 * x + 2 * std::sin(y / 90);
    Sample s{x, y, ground, 2, uint16_t(900 + 300 * uniform()), 30000, 27000, 22000};
    // A band 50 m wide whose middle swings 40 m either side of y = 620: at x = 0 it covers y from
    // 595 to 645. It is tested before the blocks, so it cuts through them.
    if (std::fabs(y - 620 - 40 * std::sin(x / 150)) < 25) {
        s.z = 33;
        s.cls = 9;
        s.intensity = uint16_t(200 + 100 * uniform());
        s.red = 9000, s.green = 16000, s.blue = 30000;
        return s;
    }
    long bx = long(std::floor(x / block)), by = long(std::floor(y / block));
    double in_x = x - double(bx) * block, in_y = y - double(by) * block;
    if (in_x < street || in_y < street)
        return s;  // a street
    uint64_t h = block_hash(bx, by);
    if (h % 10 < 7) {
        // Bits 40 to 45 of the hash give 0 to 63 steps: with 2 m steps the height is 8 to 134 m,
        // with half-metre steps 8 to 39.5 m.
        double height = 8 + double(h >> 40 & 63) * (h % 3 == 0 ? 2.0 : 0.5);
        s.z = ground + height;
        s.cls = 6;
        s.intensity = uint16_t(1500 + 500 * uniform());
        s.red = 40000, s.green = 30000, s.blue = 28000;
    } else if (uniform() < 0.6) {
        s.z = ground + 3 + 15 * uniform();
        s.cls = 5;
        s.intensity = uint16_t(400 + 400 * uniform());
        s.red = 12000, s.green = 32000, s.blue = 10000;
    }
    return s;
}

static Sample next_point(double x0)
{
    double r = uniform();
    // 40% of the points fall in the strip where two flight lines overlap.
    double x = r < 0.4 ? 380 + 90 * uniform() : tile_side * uniform();
    double y = tile_side * 2 * uniform();
    Sample s = surface(x0 + x, y);
    double n = uniform();
    // One point in 1000 drops 5 to 50 m and one in 2000 rises 100 to 400 m, keeping the intensity
    // and colour of the surface it left.
    if (n < 0.001) {
        s.z -= 5 + 45 * uniform();
        s.cls = 7;
    } else if (n < 0.0015) {
        s.z += 100 + 300 * uniform();
        s.cls = 18;
    }
    return s;
}

static bool write_tile(const std::string& path, double x0, size_t count)
{
    LasLayout layout;
    layout.format = 3;
    layout.user_record = false;
    for (int i = 0; i < 3; ++i)
        layout.scale[i] = 0.001;
    // Both tiles share this offset; the east tile differs only by the x0 already in its samples. A
    // stored x of 500000 means 500 m east of the offset.
    layout.offset[0] = east;
    layout.offset[1] = north;
    std::vector<LasPoint> points;
    std::vector<uint8_t> classes;
    points.reserve(count);
    classes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Sample s = next_point(x0);
        points.push_back(LasPoint{int32_t(std::lround(s.x * 1000)), int32_t(std::lround(s.y * 1000)),
                                  int32_t(std::lround(s.z * 1000)), s.intensity, s.red, s.green,
                                  s.blue, false});
        classes.push_back(s.cls);
    }
    std::string bytes = make_las(layout, points, classes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_city_tiles DIR [POINTS_PER_TILE]\n"
                             "writes DIR/west.las and DIR/east.las (5,000,000 points each by "
                             "default)\n");
        return 2;
    }
    size_t count = argc > 2 ? size_t(std::strtoull(argv[2], nullptr, 10)) : 5000000;
    std::string dir = argv[1];
    if (!write_tile(dir + "/west.las", 0, count) || !write_tile(dir + "/east.las", tile_side, count)) {
        std::fprintf(stderr, "make_city_tiles: cannot write to %s\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s/west.las and %s/east.las, %zu points each\n", dir.c_str(), dir.c_str(),
                count);
    return 0;
}
