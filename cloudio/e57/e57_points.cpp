// cloudio/e57/e57_points.cpp: walks a compressed vector section's packets (data packets read, index
// and empty packets passed over) and unpacks each field's bytestream: bit-packed integers of 1
// to 64 bits running on across packets, scaled integers, floats, doubles and strings.
#include "cloudio/e57/e57_points.h"

#include <cstring>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"

static const uint64_t section_header_size = 32;
static const size_t chunk_size = 4096;
enum PacketType { index_packet = 0, data_packet = 1, empty_packet = 2 };

// Opens a message with the file, the byte offset and the scan. Offsets in this file are logical;
// they are turned into physical ones here so that the message names a place in the file itself.
static std::string where(const E57Section& s, uint64_t logical)
{
    return at_byte(s.e57->name, e57_physical(logical)) + s.scan_label + ": ";
}

// The bits of every record together, for the check against the section's size.
static uint64_t record_bits(const E57Scan& scan)
{
    uint64_t bits = 0;
    for (const E57Field& f : scan.fields)
        switch (f.type) {
        case E57FieldType::integer:
        case E57FieldType::scaled_integer: bits += f.bits; break;
        case E57FieldType::float32: bits += 32; break;
        case E57FieldType::float64: bits += 64; break;
        // A string takes at least its one-byte length, so 8 bits is the least it can add.
        case E57FieldType::text: bits += 8; break;
        }
    return bits;
}

bool open_e57_section(E57File& e57, const E57Scan& scan, const std::string& label,
                      E57Section& s, std::string& error)
{
    // The section keeps pointers to e57, to scan and to the elements of scan.fields. Both objects
    // must outlive it, and the field list must not be resized while it is in use.
    s = E57Section{};
    s.e57 = &e57;
    s.scan = &scan;
    s.scan_label = label;
    if (!e57_logical(e57, scan.section, s.start)) {
        error = at_byte(e57.name, scan.section_at) + label + ": its points' fileOffset " +
                std::to_string(scan.section) + " is not inside the file's pages";
        return false;
    }
    unsigned char h[section_header_size];
    if (!read_e57_bytes(e57, s.start, h, sizeof h, "the compressed vector section header",
                        error))
        return false;
    if (h[0] != 1) {
        error = where(s, s.start) + "the section there is not a compressed vector (its id is " +
                std::to_string(h[0]) + ")";
        return false;
    }
    uint64_t length = le_u64(h + 8);
    uint64_t data = le_u64(h + 16);
    // s.start is already known to lie inside the pages, so the subtraction cannot wrap, and s.end
    // stays within logical_length.
    if (length < section_header_size || length > e57.logical_length - s.start) {
        error = where(s, s.start + 8) + "the section's length " + std::to_string(length) +
                " runs past the end of the file";
        return false;
    }
    s.end = s.start + length;
    // Without records the packet offset in the header is not examined; the streams then start at
    // the section's end.
    uint64_t first_packet = s.end;
    if (scan.records > 0 &&
        (!e57_logical(e57, data, first_packet) || first_packet < s.start + section_header_size ||
         first_packet > s.end)) {
        error = where(s, s.start + 16) + "the first data packet's offset " +
                std::to_string(data) + " is not inside the section";
        return false;
    }
    // Each record takes at least its bits (a record of constant fields is counted as one bit,
    // so that a file cannot make endless identical points from nothing).
    uint64_t bits = record_bits(scan);
    // Dividing the room instead of multiplying the records avoids an overflow from a huge claimed
    // count. 1000 bytes of packets are 8000 bits, and at 96 bits a record they can hold at most 83
    // records.
    uint64_t room = (s.end - first_packet) * 8;
    if (scan.records > room / (bits > 0 ? bits : 1)) {
        error = where(s, s.start) + "it claims " + std::to_string(scan.records) +
                " records, more than its " + std::to_string(length) + "-byte section can hold";
        return false;
    }
    s.streams.resize(scan.fields.size());
    // All streams start at the same packet, but each then moves on at its own pace, because a
    // packet need not hold equally many values of every field.
    for (size_t i = 0; i < s.streams.size(); ++i) {
        s.streams[i].field = &scan.fields[i];
        s.streams[i].next_packet = first_packet;
    }
    return true;
}

// Finds the first data packet at or after logical offset at and reads its layout; found is
// false when the section ends first.
static bool data_packet_layout(E57Section& s, uint64_t at, bool& found, std::string& error)
{
    found = false;
    // The streams look from the same places in turn: the packets passed over on the way to the
    // data packet found last are not walked again.
    if (at == s.layout_from && s.layout_packet != UINT64_MAX) {
        found = true;
        return true;
    }
    const uint64_t from = at;
    while (at < s.end) {
        unsigned char h[6];
        // Only the four bytes that every packet type shares are needed at this point; the rest of
        // a data packet's header is read once the type is known.
        if (s.end - at < 4) {
            error = where(s, at) + "a packet header runs past the end of the section";
            return false;
        }
        if (!read_e57_bytes(*s.e57, at, h, 4, "a packet header", error))
            return false;
        // The field holds the length less one, so its 16 bits cover 1 to 65536 bytes.
        uint64_t length = uint64_t(le_u16(h + 2)) + 1;
        if (length > s.end - at) {
            error = where(s, at) + "the packet there is " + std::to_string(length) +
                    " bytes long, past the end of its section";
            return false;
        }
        if (h[0] == index_packet || h[0] == empty_packet) {
            if (length < 4) {
                error = where(s, at) + "the packet there is shorter than its header";
                return false;
            }
            // Index and empty packets hold no point data, so the search goes on right behind them.
            at += length;
            continue;
        }
        if (h[0] != data_packet) {
            error = where(s, at) + "the packet there has an unknown type " + std::to_string(h[0]);
            return false;
        }
        // The stream count sits in bytes 4 and 5, so a shorter packet would have it read from
        // whatever follows.
        if (length < 6) {
            error = where(s, at) + "the data packet there is shorter than its header";
            return false;
        }
        if (!read_e57_bytes(*s.e57, at, h, 6, "a data packet header", error))
            return false;
        size_t count = le_u16(h + 4);
        // Buffer i belongs to field i, so the two counts have to agree for the indexing in refill
        // to hold.
        if (count != s.streams.size()) {
            error = where(s, at) + "the data packet there has " + std::to_string(count) +
                    " bytestreams, but the records have " + std::to_string(s.streams.size()) +
                    " fields";
            return false;
        }
        // Six header bytes and two for each stream: with three streams the first buffer starts 12
        // bytes into the packet.
        uint64_t table = 6 + 2 * uint64_t(count);
        if (table > length) {
            error = where(s, at) + "the data packet's table of buffer lengths runs past its end";
            return false;
        }
        unsigned char lengths[2 * 1024];
        if (!read_e57_bytes(*s.e57, at + 6, lengths, 2 * count, "a data packet header", error))
            return false;
        s.buffer_at.resize(count);
        s.buffer_length.resize(count);
        // The buffers lie back to back after the table, so each starts where the one before ends.
        // With three streams of 100, 40 and 8 bytes they start at 12, 112 and 152, and the last
        // ends at 160.
        uint64_t offset = at + table;
        for (size_t i = 0; i < count; ++i) {
            s.buffer_at[i] = offset;
            s.buffer_length[i] = le_u16(lengths + 2 * i);
            offset += s.buffer_length[i];
        }
        // Ending short of the packet's end is accepted, which leaves room for padding.
        if (offset > at + length) {
            error = where(s, at) + "the data packet's buffers run past its end (" +
                    std::to_string(offset - at) + " bytes in a " + std::to_string(length) +
                    "-byte packet)";
            return false;
        }
        // The layout is kept under the place where the search began, not where the packet lies. A
        // stream asks with its own next_packet, which may point at an index packet standing before
        // the data packet.
        s.layout_from = from;
        s.layout_packet = at;
        s.layout_next = at + length;
        found = true;
        return true;
    }
    // Reaching the section's end is no error here; refill knows that a stream still needs data and
    // reports it.
    return true;
}

// Loads the next piece of a stream's bytes, moving on to later packets as its buffers end.
static bool refill(E57Section& s, E57Stream& stream, std::string& error)
{
    // This loops because a packet may hold an empty buffer for this field; such packets are passed
    // until one has bytes or the section ends.
    while (stream.buffer_left == 0) {
        bool found = false;
        if (!data_packet_layout(s, stream.next_packet, found, error))
            return false;
        if (!found) {
            error = where(s, s.end) + "the section ends after " + std::to_string(s.record) +
                    " of its " + std::to_string(s.scan->records) + " records (the data of " +
                    stream.field->name + " runs out)";
            return false;
        }
        // stream.field points into scan.fields, so the difference is the field's position, which
        // is also its buffer's position in the packet.
        size_t index = size_t(stream.field - s.scan->fields.data());
        stream.buffer_at = s.buffer_at[index];
        stream.buffer_left = s.buffer_length[index];
        // Remembered per stream, since the shared layout may be moved to another packet by another
        // stream before this one needs more.
        stream.next_packet = s.layout_next;
    }
    // At most 4096 bytes are loaded at a time, so the memory for a stream stays fixed however long
    // its buffer is.
    size_t take = stream.buffer_left < chunk_size ? size_t(stream.buffer_left) : chunk_size;
    stream.chunk.resize(chunk_size);
    if (!read_e57_bytes(*s.e57, stream.buffer_at, stream.chunk.data(), take, "a data packet",
                        error))
        return false;
    // The new bytes replace the whole chunk, so refill may only be called once the old chunk is
    // used up; both callers test for that.
    stream.buffer_at += take;
    stream.buffer_left -= take;
    stream.chunk_at = 0;
    stream.chunk_length = take;
    return true;
}

static inline bool next_byte(E57Section& s, E57Stream& stream, unsigned char& byte,
                             std::string& error)
{
    if (stream.chunk_at == stream.chunk_length && !refill(s, stream, error))
        return false;
    byte = stream.chunk[stream.chunk_at++];
    return true;
}

// The next count bits (1 to 32) of a stream, lowest first.
static inline bool next_bits(E57Section& s, E57Stream& stream, unsigned count, uint64_t& value,
                             std::string& error)
{
    // The fast path needs eight bytes left in the chunk because le_u64 reads eight, even though
    // fewer are used.
    if (stream.bit_count < count && stream.chunk_length - stream.chunk_at >= 8) {
        // As many whole bytes as the 64 bits can take at once: at least four.
        unsigned take = (63 - stream.bit_count) / 8;
        uint64_t word = le_u64(stream.chunk.data() + stream.chunk_at) &
                        ((uint64_t(1) << (8 * take)) - 1);
        stream.bits |= word << stream.bit_count;
        stream.bit_count += 8 * take;
        stream.chunk_at += take;
    }
    // Near the end of a chunk the bits come byte by byte. next_byte refills as needed, so one
    // value may begin in one packet and end in the next.
    while (stream.bit_count < count) {
        unsigned char byte;
        if (!next_byte(s, stream, byte, error))
            return false;
        stream.bits |= uint64_t(byte) << stream.bit_count;
        stream.bit_count += 8;
    }
    // count is at most 32, so both shifts stay below the word's 64 bits, where a shift would be
    // undefined.
    value = stream.bits & ((uint64_t(1) << count) - 1);
    stream.bits >>= count;
    stream.bit_count -= count;
    return true;
}

// Splits counts above 32, the most next_bits can serve at once. The low part comes first: a 40-bit
// value is read as 32 bits and then 8.
static bool next_wide(E57Section& s, E57Stream& stream, unsigned count, uint64_t& value,
                      std::string& error)
{
    if (count <= 32)
        return next_bits(s, stream, count, value, error);
    uint64_t low = 0, high = 0;
    if (!next_bits(s, stream, 32, low, error) || !next_bits(s, stream, count - 32, high, error))
        return false;
    value = low | high << 32;
    return true;
}

// Reads past a string: a one-byte length (lowest bit 0) or an eight-byte one (lowest bit 1),
// then its bytes.
static bool skip_string(E57Section& s, E57Stream& stream, std::string& error)
{
    unsigned char prefix[8];
    if (!next_byte(s, stream, prefix[0], error))
        return false;
    // The lowest bit only marks the form, so the length is the rest: a prefix of 10 means 5 bytes
    // follow. In the long form all eight bytes make one number, of which 63 bits are the length.
    uint64_t length = prefix[0] >> 1;
    if (prefix[0] & 1) {
        for (int i = 1; i < 8; ++i)
            if (!next_byte(s, stream, prefix[i], error))
                return false;
        length = le_u64(prefix) >> 1;
    }
    // Passes over a chunk at a time. A text stream is read in whole bytes only and never uses the
    // bit register, so no bits are left waiting there.
    while (length > 0) {
        if (stream.chunk_at == stream.chunk_length && !refill(s, stream, error))
            return false;
        size_t take = stream.chunk_length - stream.chunk_at;
        if (take > length)
            take = size_t(length);
        stream.chunk_at += take;
        length -= take;
    }
    return true;
}

// Takes one value from every stream, in field order, so values needs room for one double per
// field. After a failure some streams have moved on and others have not, so the section cannot be
// read further.
bool read_e57_record(E57Section& s, double* values, std::string& error)
{
    for (size_t i = 0; i < s.streams.size(); ++i) {
        E57Stream& stream = s.streams[i];
        const E57Field& f = *stream.field;
        uint64_t raw = 0;
        switch (f.type) {
        case E57FieldType::integer:
        case E57FieldType::scaled_integer: {
            // A field of zero bits takes nothing from its stream: raw stays 0 and every record
            // gets the minimum.
            if (f.bits > 0 && !next_wide(s, stream, f.bits, raw, error))
                return false;
            // The file stores the distance from the minimum: a minimum of -100 and a raw 30 give
            // -70. The sum is made unsigned because a signed overflow would be undefined.
            int64_t n = int64_t(uint64_t(f.minimum) + raw);
            // With a scale of 0.001 and an offset of 10, that -70 becomes 9.93. An integer beyond
            // 2^53 may be rounded, as a double cannot hold them all.
            values[i] = f.type == E57FieldType::integer ? double(n)
                                                        : double(n) * f.scale + f.offset;
            break;
        }
        case E57FieldType::float32: {
            if (!next_bits(s, stream, 32, raw, error))
                return false;
            // raw is narrowed to exactly four bytes first, so the copy takes the right ones on any
            // host byte order.
            uint32_t b = uint32_t(raw);
            float v;
            std::memcpy(&v, &b, 4);
            values[i] = v;
            break;
        }
        case E57FieldType::float64: {
            if (!next_wide(s, stream, 64, raw, error))
                return false;
            double v;
            std::memcpy(&v, &raw, 8);
            values[i] = v;
            break;
        }
        case E57FieldType::text:
            if (!skip_string(s, stream, error))
                return false;
            // The slot is still filled, so that later fields keep their index in values.
            values[i] = 0;
            break;
        }
    }
    // Counted only when every field was decoded, so the message in refill gives the number of
    // whole records.
    ++s.record;
    return true;
}
