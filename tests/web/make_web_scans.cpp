// tests/web/make_web_scans.cpp: writes the scans the making page's tests give it that the
// repository's test data has no file of: a PLY and a PCD to convert, and hostile files (an E57
// whose XML nests 100,000 levels deep, a LAS whose header counts more points than it holds).
//
//   make_web_scans FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e57_fixtures.h"
#include "tests/scan_fixtures.h"

static bool write_bytes(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A hill of side points x side points, Y up as a phone's scan has it, coloured by height: each
// value at most two decimals.
static std::vector<PcdPoint> hill(int side)
{
    std::vector<PcdPoint> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            float x = float(i) * 0.25f, y = float(j) * 0.25f;
            float up = float(std::round(400.0 * std::sin(i * 0.05) * std::cos(j * 0.04)) / 100.0);
            auto level = static_cast<unsigned char>(128 + 30 * up);
            points.push_back({x, up, y, level, 90, static_cast<unsigned char>(255 - level)});
        }
    return points;
}

static std::string ascii_ply(const std::vector<PcdPoint>& points)
{
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    char line[160];
    for (const PcdPoint& p : points) {
        std::snprintf(line, sizeof line, "%.2f %.2f %.2f %d %d %d\n", p.x, p.y, p.z, p.red, p.green,
                      p.blue);
        ply += line;
    }
    return ply;
}

static std::string deep_e57()
{
    E57FixtureScan scan;
    scan.name = "deep";
    for (const char* name : {"cartesianX", "cartesianY", "cartesianZ"})
        scan.fields.push_back({name, E57Kind::float64});
    scan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    E57FixtureXml extra;
    extra.prototype = nested_xml(100000, "n", "type=\"Vector\" allowHeterogeneousChildren=\"1\"",
                                 "<leaf type=\"Float\"/>");
    return make_e57({scan}, {}, extra);
}

// 100 points, of which the header counts a million.
static std::string lying_las()
{
    LasLayout layout;
    std::vector<LasPoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back({i * 10, i * 20, i, 0, 0, 0, 0, false});
    std::string las = make_las(layout, points);
    uint32_t claimed = 1000000;
    for (int k = 0; k < 4; ++k)
        las[107 + size_t(k)] = char((claimed >> (8 * k)) & 0xff);
    return las;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_scans FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<PcdPoint> points = hill(160);
    bool ok = write_bytes(dir + "/hill.ply", ascii_ply(points)) &&
              write_bytes(dir + "/hill.pcd",
                          make_pcd(PcdData::compressed, PcdColour::packed_float, points)) &&
              write_bytes(dir + "/deep.e57", deep_e57()) &&
              write_bytes(dir + "/lying.las", lying_las());
    if (!ok) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
