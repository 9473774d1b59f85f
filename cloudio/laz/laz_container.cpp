// cloudio/laz/laz_container.cpp: the LASzip record and the chunk table: where the chunks are, how
// many points each holds, and the reasons a file's own numbers cannot be right.
#include "cloudio/laz/laz_container.h"

#include <algorithm>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"
#include "cloudio/laz/coding/laz_arith.h"
#include "cloudio/laz/pointwise/laz_pointwise.h"
#include "system/file_system.h"

// Reads n bytes at an offset counted from f.base, and moves the file position. A short read counts
// as failure.
bool read_at(const LazFile& f, uint64_t offset, unsigned char* to, size_t n)
{
    // Compares n with what is left instead of adding it to offset, which could overflow.
    if (offset > f.size || n > f.size - offset)
        return false;
    if (seek_file(f.file, f.base + int64_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(to, 1, n, f.file) == n;
}

// Indexed by the item type number, 0 to 14; a larger number gives "unknown", so error messages can
// name a type read from a damaged file.
static const char* item_type_name(uint16_t type)
{
    static const char* names[] = {"BYTE",         "SHORT",  "INT",       "LONG",
                                  "FLOAT",        "DOUBLE", "POINT10",   "GPSTIME11",
                                  "RGB12",        "WAVEPACKET13", "POINT14", "RGB14",
                                  "RGBNIR14",     "WAVEPACKET14", "BYTE14"};
    return type < sizeof names / sizeof names[0] ? names[type] : "unknown";
}

// Fills setup from the record and checks it against the header. Items are appended and layered is
// only ever set, so setup must come in fresh; after a false return it may be partly filled.
bool parse_laszip_record(const LaszipRecord& record, const LasHeader& header,
                                const std::string& name, LazSetup& setup, std::string& error)
{
    const std::vector<unsigned char>& p = record.payload;
    const uint64_t at = record.at;
    // Comes before the reads below, which reach up to byte 33, the end of the item count.
    if (p.size() < 34) {
        error = at_byte(name, at) + "the LASzip record is " + std::to_string(p.size()) +
                " bytes long, too short for its fixed fields (34 bytes)";
        return false;
    }
    setup.compressor = le_u16(p.data());
    setup.coder = le_u16(p.data() + 2);
    setup.version_major = p[4];
    setup.version_minor = p[5];
    setup.version_revision = le_u16(p.data() + 6);
    setup.chunk_size = le_u32(p.data() + 12);
    uint16_t item_count = le_u16(p.data() + 32);
    if (setup.compressor < compressor_pointwise || setup.compressor > compressor_layered_chunked) {
        error = at_byte(name, at) + "the LASzip compressor " + std::to_string(setup.compressor) +
                " is not one korvan-cloud reads (1 pointwise, 2 pointwise chunked, 3 layered "
                "chunked)";
        return false;
    }
    if (setup.coder != 0) {
        error = at_byte(name, at + 2) + "the LASzip coder " + std::to_string(setup.coder) +
                " is not the arithmetic coder (0)";
        return false;
    }
    // Each item takes 6 bytes after the 34 fixed ones, so three items need 52. Bytes beyond the
    // list are accepted.
    if (34 + size_t(item_count) * 6 > p.size()) {
        error = at_byte(name, at + 32) + "the LASzip record lists " + std::to_string(item_count) +
                " items, more than its " + std::to_string(p.size()) + " bytes hold";
        return false;
    }
    if (item_count == 0) {
        error = at_byte(name, at + 32) + "the LASzip record lists no items";
        return false;
    }
    size_t total = 0;
    for (uint16_t i = 0; i < item_count; ++i) {
        const unsigned char* q = p.data() + 34 + 6 * i;
        LazItem item{le_u16(q), le_u16(q + 2), le_u16(q + 4)};
        setup.items.push_back(item);
        total += item.size;
        // One item of type POINT14 or above marks the whole setup as layered.
        if (item.type >= laz_point14)
            setup.layered = true;
    }
    // The items together must fill one point record exactly, since their sizes say how a record is
    // divided.
    if (total != header.record_length) {
        error = at_byte(name, at + 34) + "the LASzip items add up to " + std::to_string(total) +
                " bytes a point, but the header's point records are " +
                std::to_string(header.record_length) + " bytes long";
        return false;
    }
    // Checked both ways: layered items need the layered compressor, and that compressor needs
    // layered items.
    if (setup.layered != (setup.compressor == compressor_layered_chunked)) {
        error = at_byte(name, at) + "the LASzip compressor " + std::to_string(setup.compressor) +
                " does not go with the items (" + item_type_name(setup.items[0].type) + ", ...)";
        return false;
    }
    if (!setup.layered) {
        std::string why;
        if (!pointwise_items_supported(setup.items.data(), int(setup.items.size()), why)) {
            error = at_byte(name, at + 34) + "LASzip: " + why;
            return false;
        }
    }
    // After this, variable_chunks is the one value to test for chunks of varying size.
    if (setup.chunk_size == 0)
        setup.chunk_size = variable_chunks;   // as LASzip reads a 0 there
    return true;
}

// Gives a one-line summary, for example ending in "layered chunks of 50000 points; items POINT14
// v3, RGB14 v3". The chunk size is left out for the unchunked compressor, where it has no meaning.
std::string describe_setup(const LazSetup& setup)
{
    std::string text = "LASzip " + std::to_string(setup.version_major) + "." +
                       std::to_string(setup.version_minor) + "r" +
                       std::to_string(setup.version_revision) + ", ";
    if (setup.compressor == compressor_pointwise)
        text += "pointwise, not chunked";
    else
        text += std::string(setup.layered ? "layered" : "pointwise") + " chunks of " +
                (setup.chunk_size == variable_chunks ? std::string("variable size")
                                                     : std::to_string(setup.chunk_size) + " points");
    text += "; items";
    for (size_t i = 0; i < setup.items.size(); ++i)
        text += std::string(i ? ", " : " ") + item_type_name(setup.items[i].type) + " v" +
                std::to_string(setup.items[i].version);
    return text;
}

// Has three outcomes: true with usable set means chunks is complete; true without it means no
// table was found and chunks is unchanged; false means a table was found but contradicts the file,
// with the reason in error. After false, chunks may be partly filled.
bool read_chunk_table(const LazFile& f, const LasHeader& header, const LazSetup& setup,
                             uint64_t chunks_start, uint64_t table_offset,
                             std::vector<ChunkPlace>& chunks, bool& usable, std::string& error)
{
    const std::string& name = *f.name;
    usable = false;
    // A writer that could not seek back leaves -1 and puts the table's offset in the last 8
    // bytes; one that was interrupted leaves the offset pointing at itself.
    int64_t position = int64_t(table_offset);
    if (position == -1) {
        unsigned char tail[8];
        // The size test comes first, so that the last 8 bytes can't overlap what lies before the
        // chunks.
        if (f.size < chunks_start + 8 || !read_at(f, f.size - 8, tail, 8))
            return true;
        position = int64_t(le_u64(tail));
    }
    // The signed comparison comes first and rejects negative offsets, which makes the unsigned
    // casts after it sound. The last test leaves room for the version and count, and keeps the
    // subtraction of 8 further down from wrapping.
    if (position < int64_t(chunks_start) || uint64_t(position) > f.size ||
        f.size - uint64_t(position) < 8)
        return true;
    const uint64_t at = uint64_t(position);
    unsigned char head[8];
    if (!read_at(f, at, head, 8))
        return true;
    uint32_t version = le_u32(head);
    uint32_t count = le_u32(head + 4);
    if (version != 0) {
        error = at_byte(name, at) + "the chunk table has version " + std::to_string(version) +
                " (korvan-cloud reads 0)";
        return false;
    }
    // Every chunk holds at least its first point raw and four more bytes.
    const uint64_t room = at - chunks_start;
    // Bounds the count before memory is reserved for it. With 30-byte records and 3400 bytes of
    // chunks, at most 3400 / 34 = 100 chunks are accepted.
    const uint64_t most_chunks = room / (uint64_t(header.record_length) + 4);
    if (count > most_chunks) {
        error = at_byte(name, at + 4) + "the chunk table lists " + std::to_string(count) +
                " chunks, more than the " + std::to_string(room) + " bytes before it can hold";
        return false;
    }
    if (count == 0) {
        error = at_byte(name, at + 4) + "the chunk table lists no chunks, but the header "
                "declares " + std::to_string(header.point_count) + " points";
        return false;
    }
    // Two 32-bit numbers a chunk, arithmetic coded: never more than 12 bytes a chunk.
    // (On a 32-bit system a table past 4 GiB is read only as far as memory can be asked for.)
    uint64_t coded = std::min<uint64_t>({f.size - at - 8, uint64_t(count) * 12 + 16, SIZE_MAX});
    std::vector<unsigned char> bytes(static_cast<size_t>(coded));
    if (!read_at(f, at + 8, bytes.data(), bytes.size())) {
        error = at_byte(name, at + 8) + "the chunk table could not be read";
        return false;
    }
    const bool variable = setup.chunk_size == variable_chunks;
    ArithDecoder d;
    arith_start(d, bytes.data(), bytes.size());
    IntegerDecompressor ic;
    // Two contexts: 0 for point counts, 1 for byte sizes.
    init_integer_decompressor(ic, 32, 2);
    chunks.resize(count);
    uint32_t last_count = 0, last_size = 0;
    uint64_t offset = chunks_start, points = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ChunkPlace& c = chunks[i];
        // Counts are stored only for variable chunks. Each value is predicted from the one before
        // it, so the entries can only be decoded in order, count before size.
        if (variable)
            last_count = uint32_t(decompress_integer(d, ic, int32_t(last_count), 0));
        last_size = uint32_t(decompress_integer(d, ic, int32_t(last_size), 1));
        // Tested before the values are used, because what was decoded past the end means nothing.
        if (d.overrun) {
            error = at_byte(name, at + 8 + bytes.size()) + "the chunk table ends inside chunk " +
                    std::to_string(i + 1) + " of " + std::to_string(count);
            return false;
        }
        c.offset = offset;
        c.size = last_size;
        // Variable chunks may already hold more points than the header declares; left is then 0
        // instead of wrapping.
        uint64_t left = header.point_count > points ? header.point_count - points : 0;
        // Fixed-size chunks: the last one holds what is left.
        c.count = variable ? last_count : uint32_t(std::min<uint64_t>(setup.chunk_size, left));
        // offset starts at or before the table and each size is checked before it is added, so at
        // - offset can't wrap.
        if (c.size > at - offset) {
            error = at_byte(name, at) + "chunk " + std::to_string(i + 1) + " of " +
                    std::to_string(count) + " (" + std::to_string(c.size) +
                    " bytes from byte " + std::to_string(offset) + ") runs past the chunk table";
            return false;
        }
        offset += c.size;
        // count is what the chunk holds, deliver what the header still wants from it: a variable
        // chunk of 500 points with 300 left delivers 300.
        c.deliver = uint32_t(std::min<uint64_t>(c.count, left));
        points += c.count;
    }
    // Too few points is an error, while surplus points are accepted and simply not delivered.
    if (points < header.point_count) {
        error = at_byte(name, at) + "the chunk table's " + std::to_string(count) +
                " chunks hold " + std::to_string(points) + " points, fewer than the " +
                std::to_string(header.point_count) + " the header declares";
        return false;
    }
    usable = true;
    return true;
}
