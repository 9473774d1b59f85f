// fuzz/make_fuzz_seeds.cpp: writes small valid LAS, E57, PCD and PTS files as the fuzz targets'
// first inputs, so that fuzzing starts past the headers: make_fuzz_seeds BUILD_DIR.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "e57_fixtures.h"
#include "scan_fixtures.h"

// Builds small scan files in memory with the fixture makers and saves them as named seeds, one
// corpus directory per fuzz target under the build directory. main sets this path and creates the
// directories first, since the writers below only open files inside them. Whole scan files go
// through write_seed, which also copies them into the import corpus; the XML inputs are no scan
// files and go straight to write_file. Names are fixed, so a second run overwrites the same seeds.
static std::string root;

// Writes the string by its length, so zero bytes inside binary seeds survive. When the path can't
// be opened, the seed is skipped silently and the run goes on.
static void write_file(const std::string& path, const std::string& bytes)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// Seeds of all formats meet in the import corpus, so a name must be unique across formats, not
// just within dir; a repeated one would replace the earlier file. The las-, e57-, pcd- and pts-
// prefixes keep them apart.
static void write_seed(const std::string& dir, const std::string& name, const std::string& bytes)
{
    // The import target tells the formats apart, so it gets every seed too.
    for (const std::string& target : {dir, root + "/corpus-fuzz_cloud_import"})
        write_file(target + "/" + name, bytes);
}

// Small written files for each kind of field, packet layout and pose, and the files from other
// programs that the tests read.
static void write_e57_seeds(const std::string& dir)
{
    // The values run record by record in field order: 18 values over 9 fields make two points. Raw
    // X takes both ends of its 0 to 7 range and raw Y both ends of -4096 to 4095. Adding a field
    // means adding a value to each record.
    E57FixtureScan packed{"packed", true, {0.5, 0.5, 0.5, 0.5}, {1, 2, 3},
                          {{"cartesianX", E57Kind::scaled_integer, 0, 7, 0.5, 1},
                           {"timeStamp", E57Kind::integer, INT64_MIN, INT64_MAX},
                           {"cartesianY", E57Kind::scaled_integer, -4096, 4095, 0.01, 0},
                           {"cartesianZ", E57Kind::float32},
                           {"cartesianInvalidState", E57Kind::integer, 0, 2},
                           {"label", E57Kind::text},
                           {"colorRed", E57Kind::integer, 0, 255},
                           {"colorGreen", E57Kind::integer, 0, 255},
                           {"colorBlue", E57Kind::integer, 0, 255}},
                          {7, -5, 4095, 1.5, 0, 2, 1, 2, 3, 0, 5, -4096, -2, 1, 0, 4, 5, 6},
                          "", -1};
    // Ten values over 5 fields, so two points, the second with its invalid state set to 1.
    E57FixtureScan spherical{"spherical", false, {1, 0, 0, 0}, {0, 0, 0},
                             {{"sphericalRange", E57Kind::float64},
                              {"sphericalAzimuth", E57Kind::float64},
                              {"sphericalElevation", E57Kind::float64},
                              {"sphericalInvalidState", E57Kind::float32},
                              {"intensity", E57Kind::float32}},
                             {2, 0.5, 0.25, 0, 0.5, 3, 1, -1, 1, 1},
                             "<intensityLimits type=\"Structure\"><intensityMinimum type=\"Float\"/>"
                             "<intensityMaximum type=\"Float\">1</intensityMaximum>"
                             "</intensityLimits>",
                             -1};
    write_seed(dir, "e57-packed-one-packet", make_e57({packed}, {0, false}));
    write_seed(dir, "e57-packed-across-packets", make_e57({packed}, {1, true}));
    write_seed(dir, "e57-two-scans", make_e57({spherical, packed}, {3, false}));
    for (const char* name : {"A_B.e57", "A_moved_B.e57", "A_B_different_dims.e57"}) {
        // Binary mode and the stream buffer iterator keep each byte, whitespace included. A file
        // that can't be opened gives an empty seed.
        std::ifstream in(std::string(KORVAN_TEST_DATA) + "/" + name, std::ios::binary);
        write_seed(dir, name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

// Inputs of the XML target (a count, the lengths of before, open, middle and close, then the
// texts and after): a scan whose prototype, codecs or own elements repeat a piece 20 times, well
// within the reader's limits, and 100 and 1,100 times, past the prototype's depth limit and the
// XML's (mutations seldom reach the count, and more nesting past 128 adds no coverage).
static void write_e57_xml_seeds(const std::string& dir)
{
    // The shared base scan, copied for each seed so that a marker put into one copy never reaches
    // the next.
    E57FixtureScan scan;
    scan.name = "nested";
    for (const char* name : {"cartesianX", "cartesianY", "cartesianZ"})
        scan.fields.push_back({name, E57Kind::float32});
    const std::string vector = "<n type=\"Vector\" allowHeterogeneousChildren=\"1\">";
    // Must not occur in the fixture's own XML, because the first match is taken as the place to
    // split.
    const std::string marker = "@@";
    struct {
        const char* name;
        int where;   // 0: the prototype, 1: the codecs, 2: the scan
        std::string open, middle, close;
    } seeds[] = {
        {"deep-prototype", 0, vector, "<leaf type=\"Float\"/>", "</n>"},
        {"wide-prototype", 0, "<s type=\"Structure\"/>", "", ""},
        {"deep-codecs", 1, vector, "", "</n>"},
        {"deep-scan", 2, "<s type=\"Structure\">", "<t type=\"Integer\">1</t>", "</s>"},
    };
    // The XML is generated once with the marker in the chosen spot, then cut there. The repeated
    // pieces are stored only once, so the three counts share the same texts and differ only in the
    // header.
    for (const auto& seed : seeds) {
        E57FixtureScan s = scan;
        E57FixtureXml extra;
        std::string* spot[] = {&extra.prototype, &extra.codecs, &s.limits_xml};
        *spot[seed.where] = marker;
        std::string xml = e57_fixture_xml({s}, {0}, extra);
        size_t at = xml.find(marker);
        std::string texts = xml.substr(0, at) + seed.open + seed.middle + seed.close +
                            xml.substr(at + marker.size());
        for (size_t count : {20, 100, 1100}) {
            std::string input;
            // Five 16-bit numbers, low byte first, make a 10-byte header: a count of 1100 becomes
            // the bytes 76 and 4. Each length must stay below 65536; the text after the marker has
            // no length and runs to the end.
            for (size_t n : {count, at, seed.open.size(), seed.middle.size(), seed.close.size()}) {
                input.push_back(char(n & 0xFF));
                input.push_back(char(n >> 8));
            }
            write_file(dir + "/" + seed.name + "-" + std::to_string(count), input + texts);
        }
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds BUILD_DIR\n");
        return 2;
    }
    // Must come before any write_seed call, which builds the import path from it.
    root = argv[1];
    // mkdir makes one level only, so BUILD_DIR has to exist already. Its result is ignored, which
    // lets a rerun reuse the directories.
    for (const char* name : {"corpus-fuzz_cloud_import", "corpus-fuzz_las", "corpus-fuzz_e57",
                             "corpus-fuzz_e57_xml", "corpus-fuzz_pcd", "corpus-fuzz_pts"})
        mkdir((root + "/" + name).c_str(), 0777);
    const std::vector<LasPoint> points = {
        {1000, -2000, 300, 65535, 65535, 25700, 12979, false},
        {-5, 7, 123456, 25700, 0, 257, 514, true},
    };
    // Formats 7 and 10 exist only from LAS 1.4 on, hence minor 4 there. The last row is the one
    // with the LASzip record and gets the -laz suffix.
    struct {
        int minor, format;
        bool extended, laszip;
    } las[] = {{0, 0, false, false}, {2, 3, false, false}, {3, 5, false, false},
               {4, 7, true, false},  {4, 10, true, false}, {2, 2, false, true}};
    for (const auto& l : las) {
        LasLayout layout;
        layout.minor = l.minor;
        layout.format = l.format;
        layout.extended_record = l.extended;
        layout.laszip_record = l.laszip;
        layout.extra_bytes = 2;
        write_seed(root + "/corpus-fuzz_las",
                   "las-1." + std::to_string(l.minor) + "-format-" + std::to_string(l.format) +
                       (l.laszip ? "-laz" : ""),
                   make_las(layout, points));
    }
    const std::vector<PcdPoint> cloud = {{1, 2, 3, 4, 5, 6}, {-1, 0.5f, 1e9f, 255, 0, 128}};
    // Both name lists are indexed by the numbers cast to PcdData and PcdColour below, so their
    // order must follow those enums; d = 1 and c = 3 give pcd-binary-separate.
    const char* data_names[] = {"ascii", "binary", "compressed"};
    const char* colour_names[] = {"none", "float", "uint", "separate"};
    for (int d = 0; d < 3; ++d)
        for (int c = 0; c < 4; ++c)
            write_seed(root + "/corpus-fuzz_pcd",
                       std::string("pcd-") + data_names[d] + "-" + colour_names[c],
                       make_pcd(PcdData(d), PcdColour(c), cloud));
    write_e57_seeds(root + "/corpus-fuzz_e57");
    write_e57_xml_seeds(root + "/corpus-fuzz_e57_xml");
    write_seed(root + "/corpus-fuzz_pts", "pts-plain", "2\n1 2 3\n4 5 6\n");
    // Two blocks, each with its own count line, and seven columns per point instead of three.
    write_seed(root + "/corpus-fuzz_pts", "pts-colour", "1\n1 2 3 -10 1 2 3\n1\n4 5 6 7 8 9 10\n");
    return 0;
}
