// bench/make_deep_e57.cpp: writes E57 files that nest deep, for timing korvan-cloud info on
// them with /usr/bin/time -v: one scan of three points whose prototype, or whose codecs, hold
// 1,000, 10,000 and 100,000 Vectors one inside the other.
//
//   make_deep_e57 FOLDER   (writes prototype-N.e57 and codecs-N.e57 there)
#include <cstdio>
#include <string>

#include "../tests/e57_fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_deep_e57 FOLDER\n");
        return 2;
    }
    E57FixtureScan scan;
    scan.name = "deep";
    for (const char* name : {"cartesianX", "cartesianY", "cartesianZ"})
        scan.fields.push_back({name, E57Kind::float64});
    scan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::string vector = "type=\"Vector\" allowHeterogeneousChildren=\"1\"";
    for (size_t depth : {1000, 10000, 100000}) {
        std::string nest = nested_xml(depth, "n", vector, "<leaf type=\"Float\"/>");
        for (const char* where : {"prototype", "codecs"}) {
            E57FixtureXml extra;
            if (std::string(where) == "prototype")
                extra.prototype = nest;
            else
                extra.codecs = nest;
            std::string path = std::string(argv[1]) + "/" + where + "-" + std::to_string(depth) +
                               ".e57";
            std::string bytes = make_e57({scan}, {}, extra);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                std::fclose(file) != 0) {
                std::fprintf(stderr, "make_deep_e57: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
        }
    }
    return 0;
}
