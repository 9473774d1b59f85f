// tests/e57_fixtures.cpp: writes E57 files byte by byte: each field's values bit-packed into its
// own stream, the streams cut into data packets, the sections and the XML laid out logically,
// then cut into checksummed pages.
#include "e57_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// Builds a whole E57 file in memory, first in logical bytes and then in physical pages. make_e57
// lays out one section per scan after a 48-byte gap, and field_stream packs each field's values
// into bits for it. The section offsets go into the XML, and paged_e57 appends that XML, fills the
// gap with the header and inserts room for a checksum after each 1020 bytes. reseal_e57_pages
// computes the checksums last, since they cover the finished bytes. Offsets stored in the file are
// physical, while the section and XML lengths are logical.
static const size_t page_data = 1020;

// Whole pages before the offset each add four checksum bytes: logical 80 stays 80, 1020 becomes
// 1024 and 2000 becomes 2004.
uint64_t e57_fixture_physical(uint64_t logical)
{
    return logical / page_data * 1024 + logical % page_data;
}

template <typename T>
static void append(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);  // little-endian machines
}

// Overwrites bytes that are already there, so the string must reach at least to at plus the
// value's size.
template <typename T>
static void put_at(std::string& out, size_t at, T value)
{
    std::memcpy(&out[at], &value, sizeof value);
}

// Bit by bit, so that it shares nothing with a table-driven reader.
static uint32_t checksum(const unsigned char* bytes, size_t n)
{
    // A reflected CRC-32C: it starts from all ones, takes the low bit first and is inverted at the
    // end.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1)));
    }
    return ~c;
}

// pending holds the bits that do not yet make a byte, lowest first, and count is their number, 0
// to 7 between calls. bytes has complete bytes alone, so whoever finishes a stream must write out
// the rest.
struct BitWriter {
    std::string bytes;
    uint64_t pending = 0;
    unsigned count = 0;
};

static void put_bits(BitWriter& w, uint64_t value, unsigned bits)
{
    // Low bits go first: 5 in three bits followed by 1 in one bit leaves binary 1101 in pending.
    // Bits of the value above the given width are dropped, and a width of 0 writes nothing.
    for (unsigned i = 0; i < bits; ++i) {
        w.pending |= ((value >> i) & 1) << w.count;
        if (++w.count == 8) {
            w.bytes.push_back(char(w.pending));
            w.pending = 0;
            w.count = 0;
        }
    }
}

static unsigned bits_for(const E57FixtureField& f)
{
    // The subtraction is unsigned because the full 64-bit range would overflow a signed one; there
    // it gives 64 bits. A range of 0 to 7 gives 3 bits, -4096 to 4095 gives 13, and a constant
    // field gives 0.
    uint64_t span = uint64_t(f.maximum) - uint64_t(f.minimum);
    unsigned bits = 0;
    // The test against 64 comes first, as shifting a 64-bit value by 64 is undefined.
    while (bits < 64 && (span >> bits) != 0)
        ++bits;
    return bits;
}

// The values lie record after record, so one field's values are fields.size() apart. A field
// packed in 0 bits gives an empty stream however many records there are.
static std::string field_stream(const E57FixtureScan& scan, size_t field)
{
    const E57FixtureField& f = scan.fields[field];
    BitWriter w;
    size_t records = scan.fields.empty() ? 0 : scan.values.size() / scan.fields.size();
    for (size_t r = 0; r < records; ++r) {
        double v = scan.values[r * scan.fields.size() + field];
        switch (f.kind) {
        case E57Kind::integer:
        case E57Kind::scaled_integer:
            // What is stored is the distance from the minimum: -1234 in a field from -4096 becomes
            // 2862. A value outside the field's range would lose its high bits here.
            put_bits(w, uint64_t(int64_t(v)) - uint64_t(f.minimum), bits_for(f));
            break;
        case E57Kind::float32: {
            float x = float(v);
            uint32_t b;
            std::memcpy(&b, &x, 4);
            put_bits(w, b, 32);
            break;
        }
        case E57Kind::float64: {
            uint64_t b;
            std::memcpy(&b, &v, 8);
            put_bits(w, b, 64);
            break;
        }
        case E57Kind::text: {
            size_t length = size_t(v);
            // The length byte holds the length shifted left, its clear low bit marking the
            // one-byte form, so a text can have at most 127 characters. Length 3 gives the byte 6
            // and then abc.
            put_bits(w, uint64_t(length) << 1, 8);
            for (size_t i = 0; i < length; ++i)
                put_bits(w, 'a' + i % 26, 8);
            break;
        }
        }
    }
    // The last byte is filled up with zero bits: six values of 3 bits make 18 bits and so 3 bytes.
    if (w.count > 0)
        w.bytes.push_back(char(w.pending));
    return w.bytes;
}

static void pad_to_four(std::string& packet)
{
    while (packet.size() % 4 != 0)
        packet.push_back('\0');
}

// A packet of the given type that holds nothing a reader uses: its header, then zeros.
static std::string filler_packet(uint8_t type, uint16_t length)
{
    // The length field holds the packet's length minus one. The length must be at least the 4
    // header bytes, or the unsigned subtraction below wraps.
    std::string packet;
    append<uint8_t>(packet, type);
    append<uint8_t>(packet, 0);
    append<uint16_t>(packet, uint16_t(length - 1));
    packet.append(length - 4u, '\0');
    return packet;
}

// The section at logical offset at, with the physical offset of its first data packet.
static std::string make_section(const E57FixtureScan& scan, size_t at,
                                const E57FixtureLayout& layout)
{
    std::vector<std::string> streams;
    for (size_t i = 0; i < scan.fields.size(); ++i)
        streams.push_back(field_stream(scan, i));
    size_t n = streams.size();
    // A packet's 16-bit length field allows 65536 bytes. Taken off are the 6-byte header, 2 bytes
    // per stream length and 4 to spare for padding: four streams get 16379 bytes each, which makes
    // a packet of 65530, padded to 65532. Without fields the divisor 1 avoids a division by zero.
    size_t room = (65536 - 6 - 2 * n - 4) / (n ? n : 1);
    size_t each = layout.stream_bytes_per_packet ? layout.stream_bytes_per_packet : room;
    std::string section;
    append<uint8_t>(section, 1);
    section.append(7, '\0');
    append<uint64_t>(section, 0);   // length, filled in below
    // The section header is 32 bytes long, so the first packet starts that far after the section.
    append<uint64_t>(section, e57_fixture_physical(at + 32));
    append<uint64_t>(section, 0);
    std::vector<size_t> sent(n, 0);
    // Each round sends the next piece of every stream. A stream that is used up stays in the
    // packet with length 0, because the number of streams must match the number of fields in each
    // data packet.
    for (;;) {
        bool left = false;
        for (size_t i = 0; i < n; ++i)
            left = left || sent[i] < streams[i].size();
        if (!left)
            break;
        std::string packet;
        append<uint8_t>(packet, 1);
        append<uint8_t>(packet, 0);
        append<uint16_t>(packet, 0);
        append<uint16_t>(packet, uint16_t(n));
        std::vector<size_t> take(n);
        // All the lengths stand before the first stream's bytes, hence the two loops.
        for (size_t i = 0; i < n; ++i) {
            take[i] = std::min(each, streams[i].size() - sent[i]);
            append<uint16_t>(packet, uint16_t(take[i]));
        }
        for (size_t i = 0; i < n; ++i) {
            packet.append(streams[i], sent[i], take[i]);
            sent[i] += take[i];
        }
        pad_to_four(packet);
        // The length can be set only after padding, which it includes.
        put_at<uint16_t>(packet, 2, uint16_t(packet.size() - 1));
        section += packet;
        if (layout.filler_packets)
            section += filler_packet(2, 8);   // empty
    }
    if (layout.filler_packets)
        section += filler_packet(0, 16);      // index, with no entries
    // The length covers the section header and filler packets too, and counts logical bytes.
    put_at<uint64_t>(section, 8, section.size());
    return section;
}

static std::string number(double v)
{
    char text[40];
    // Seventeen significant digits bring a double back exactly when it is read.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

static std::string field_xml(const E57FixtureField& f)
{
    // The name and numbers go in unescaped. The range written must be the one bits_for used, since
    // a reader derives the packed width from it.
    std::string x = "<" + f.name;
    switch (f.kind) {
    case E57Kind::integer:
    case E57Kind::scaled_integer:
        x += f.kind == E57Kind::integer ? " type=\"Integer\"" : " type=\"ScaledInteger\"";
        x += " minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" +
             std::to_string(f.maximum) + "\"";
        if (f.kind == E57Kind::scaled_integer)
            x += " scale=\"" + number(f.scale) + "\" offset=\"" + number(f.offset) + "\"";
        break;
    case E57Kind::float32: x += " type=\"Float\" precision=\"single\""; break;
    case E57Kind::float64: x += " type=\"Float\""; break;
    case E57Kind::text: x += " type=\"String\""; break;
    }
    return x + "/>";
}

static std::string scan_xml(const E57FixtureScan& scan, uint64_t section_physical,
                            const E57FixtureXml& extra)
{
    size_t records = scan.fields.empty() ? 0 : scan.values.size() / scan.fields.size();
    // A stated count of 0 or more goes into the XML even if it differs from the records present,
    // which lets a test make a file that contradicts itself.
    int64_t count = scan.record_count >= 0 ? scan.record_count : int64_t(records);
    std::string x = "<vectorChild type=\"Structure\">\n";
    x += "<guid type=\"String\"><![CDATA[{korvan-test-scan-" + scan.name + "}]]></guid>\n";
    x += "<name type=\"String\"><![CDATA[" + scan.name + "]]></name>\n";
    if (scan.pose) {
        const char* q[] = {"w", "x", "y", "z"};
        x += "<pose type=\"Structure\"><rotation type=\"Structure\">";
        for (int i = 0; i < 4; ++i)
            x += std::string("<") + q[i] + " type=\"Float\">" + number(scan.rotation[i]) + "</" +
                 q[i] + ">";
        x += "</rotation><translation type=\"Structure\">";
        for (int i = 0; i < 3; ++i)
            x += std::string("<") + q[i + 1] + " type=\"Float\">" + number(scan.translation[i]) +
                 "</" + q[i + 1] + ">";
        x += "</translation></pose>\n";
    }
    x += scan.limits_xml;
    x += "<points type=\"CompressedVector\" fileOffset=\"" + std::to_string(section_physical) +
         "\" recordCount=\"" + std::to_string(count) + "\">\n<prototype type=\"Structure\">\n";
    for (const E57FixtureField& f : scan.fields)
        x += field_xml(f) + "\n";
    x += extra.prototype;
    x += "</prototype>\n<codecs type=\"Vector\" allowHeterogeneousChildren=\"1\"";
    x += extra.codecs.empty() ? "/>" : ">" + extra.codecs + "</codecs>";
    return x + "\n</points>\n</vectorChild>\n";
}

// sections needs one offset per scan, in the same order. versionMinor has no text, which stands
// for 0.
std::string e57_fixture_xml(const std::vector<E57FixtureScan>& scans,
                            const std::vector<uint64_t>& sections, const E57FixtureXml& extra)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<e57Root type=\"Structure\" "
                      "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">\n"
                      "<formatName type=\"String\"><![CDATA[ASTM E57 3D Imaging Data "
                      "File]]></formatName>\n"
                      "<guid type=\"String\"><![CDATA[{korvan-test-file}]]></guid>\n"
                      "<versionMajor type=\"Integer\">1</versionMajor>\n"
                      "<versionMinor type=\"Integer\"/>\n"
                      "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\">\n";
    for (size_t i = 0; i < scans.size(); ++i)
        xml += scan_xml(scans[i], sections[i], extra);
    return xml + "</data3D>\n<images2D type=\"Vector\" allowHeterogeneousChildren=\"1\"/>\n"
                 "</e57Root>\n";
}

// The logical bytes (a 48-byte space for the header, the sections) with the XML after them,
// cut into checksummed pages.
static std::string paged_e57(std::string logical, const std::string& xml)
{
    // The XML's offset must be taken before the XML is appended.
    uint64_t xml_at = logical.size();
    logical += xml;
    // Rounds up: 2040 bytes fill 2 pages and 2041 need 3. The zeros added after the XML are not
    // part of the length in the header.
    size_t pages = (logical.size() + page_data - 1) / page_data;
    logical.resize(pages * page_data, '\0');
    // The header overwrites the first 48 bytes now that the sizes are known. The file length
    // counts physical bytes, checksums included.
    std::memcpy(&logical[0], "ASTM-E57", 8);
    put_at<uint32_t>(logical, 8, 1);
    put_at<uint32_t>(logical, 12, 0);
    put_at<uint64_t>(logical, 16, pages * 1024);
    put_at<uint64_t>(logical, 24, e57_fixture_physical(xml_at));
    put_at<uint64_t>(logical, 32, xml.size());
    put_at<uint64_t>(logical, 40, 1024);
    std::string file;
    file.reserve(pages * 1024);
    for (size_t p = 0; p < pages; ++p) {
        file.append(logical, p * page_data, page_data);
        file.append(4, '\0');
    }
    reseal_e57_pages(file);
    return file;
}

std::string make_e57_of_xml(const std::string& xml)
{
    return paged_e57(std::string(48, '\0'), xml);
}

std::string nested_xml(size_t depth, const std::string& name, const std::string& attributes,
                       const std::string& inside)
{
    std::string open = "<" + name + (attributes.empty() ? "" : " " + attributes) + ">";
    std::string close = "</" + name + ">";
    std::string xml;
    // Reserved at once because tests nest 100,000 levels. A depth of 0 returns inside alone.
    xml.reserve(depth * (open.size() + close.size()) + inside.size());
    for (size_t i = 0; i < depth; ++i)
        xml += open;
    xml += inside;
    for (size_t i = 0; i < depth; ++i)
        xml += close;
    return xml;
}

std::string make_e57(const std::vector<E57FixtureScan>& scans, const E57FixtureLayout& layout,
                     const E57FixtureXml& extra)
{
    std::string logical(48, '\0');
    std::vector<uint64_t> sections;
    for (const E57FixtureScan& scan : scans) {
        // Sections start on a multiple of four, and since a page adds four bytes this holds for
        // the physical offset too.
        while (logical.size() % 4 != 0)
            logical.push_back('\0');
        sections.push_back(e57_fixture_physical(logical.size()));
        logical += make_section(scan, logical.size(), layout);
    }
    return paged_e57(std::move(logical), e57_fixture_xml(scans, sections, extra));
}

void reseal_e57_pages(std::string& file)
{
    // Whole pages only; a shorter rest at the end stays as it is. The checksum leaves out its own
    // four bytes, so sealing twice gives the same file.
    for (size_t at = 0; at + 1024 <= file.size(); at += 1024) {
        uint32_t c = checksum(reinterpret_cast<const unsigned char*>(&file[at]), page_data);
        // The checksum is stored high byte first, unlike the other numbers in the file.
        for (int i = 0; i < 4; ++i)
            file[at + page_data + size_t(i)] = char((c >> (24 - 8 * i)) & 0xFF);
    }
}
