// tests/e57_fixtures.h: a small E57 writer that lays out every byte itself (pages with their
// checksums, compressed vector sections, data, index and empty packets, the XML), for the
// korvan-cloud tests, the fuzz seeds and the benchmark's large scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class E57Kind { integer, scaled_integer, float32, float64, text };

struct E57FixtureField {
    std::string name;
    E57Kind kind = E57Kind::float64;
    int64_t minimum = 0, maximum = 0;   // integers: the packed range
    double scale = 1, offset = 0;       // scaled integers
};

struct E57FixtureScan {
    std::string name;
    bool pose = false;
    double rotation[4] = {1, 0, 0, 0};  // w, x, y, z
    double translation[3] = {0, 0, 0};
    std::vector<E57FixtureField> fields;
    // Record after record, one value per field: integers and scaled integers as stored
    // (before scale and offset), floats as they are; a text field's value is its length.
    std::vector<double> values;
    std::string limits_xml;             // further elements of the scan, as written: colorLimits,
                                        // intensityLimits or others
    int64_t record_count = -1;          // the count the XML states; -1: the true one
};

struct E57FixtureLayout {
    // Bytes of each bytestream in one data packet (0: as many as fit); small values make
    // packed values run across packets.
    size_t stream_bytes_per_packet = 0;
    bool filler_packets = false;        // an empty packet after each data packet, an index
                                        // packet at the end of each section
};

// XML written into every scan's points, as it is (for files that nest or spread out on purpose).
struct E57FixtureXml {
    std::string prototype;              // after the prototype's fields
    std::string codecs;                 // inside codecs, which is otherwise empty
};

std::string make_e57(const std::vector<E57FixtureScan>& scans, const E57FixtureLayout& layout,
                     const E57FixtureXml& extra = {});

// The XML section make_e57 writes for these scans, whose sections are at the given physical
// offsets.
std::string e57_fixture_xml(const std::vector<E57FixtureScan>& scans,
                            const std::vector<uint64_t>& sections, const E57FixtureXml& extra);

// A file whose only content is this XML section, in checksummed pages.
std::string make_e57_of_xml(const std::string& xml);

// depth elements <name attributes> one inside the other around inside.
std::string nested_xml(size_t depth, const std::string& name, const std::string& attributes,
                       const std::string& inside);

// Writes every page's checksum again, after a test has changed bytes on purpose.
void reseal_e57_pages(std::string& file);

// The physical offset of a logical one: 1020 data bytes to each 1024-byte page.
uint64_t e57_fixture_physical(uint64_t logical);
