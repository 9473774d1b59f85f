// cloudio/laz/pointwise/laz_pointwise.cpp: a pointwise LASzip chunk (point formats 0 to 5) decoded point after
// point, each item by its own decoder (laz_point10.cpp, laz_items10.cpp), into LAS point records.
#include <cstring>
#include <memory>

#include "cloudio/laz/coding/laz_chunk.h"
#include "cloudio/laz/pointwise/laz_items10.h"
#include "cloudio/laz/pointwise/laz_pointwise.h"

// One item of the record: where it sits, and the decoder state of its kind.
struct ItemDecoder {
    uint16_t type, version;
    // at is the item's offset within the record, the same in the raw first point and in the
    // decoded output.
    size_t at, size;
    // open_pointwise_stream fills exactly one of these pointers, according to type and version.
    // The other functions tell the version by which pointer is set.
    std::unique_ptr<Point10V1> point10_v1;
    std::unique_ptr<Point10V2> point10_v2;
    std::unique_ptr<GpsTimeV1> gps_v1;
    std::unique_ptr<GpsTimeV2> gps_v2;
    std::unique_ptr<Rgb12V1> rgb_v1;
    std::unique_ptr<Rgb12V2> rgb_v2;
    std::unique_ptr<BytesV1> bytes_v1;
    std::unique_ptr<BytesV2> bytes_v2;
    std::unique_ptr<WavePacketV1> wave_v1;
};

// One stream serves many chunks: the items are laid out once on opening, and start_pointwise_chunk
// resets their state for a new chunk.
struct PointwiseStream {
    std::vector<ItemDecoder> items;
    size_t record_length = 0;
    // Shared by the items, whose symbols are interleaved in one coded stream. Skipping or
    // reordering an item would derail those after it.
    ArithDecoder decoder;
    size_t raw_size = 0;         // the first point's bytes before the arithmetic-coded ones
    bool corrupt = false;        // a decoder met a value no encoder writes
    std::vector<unsigned char> previous;  // the record last decoded
};

static const char* item_name(uint16_t type)
{
    switch (type) {
    case laz_byte: return "BYTE";
    case laz_point10: return "POINT10";
    case laz_gpstime11: return "GPSTIME11";
    case laz_rgb12: return "RGB12";
    case laz_wavepacket13: return "WAVEPACKET13";
    default: return "unknown";
    }
}

// 0 stands for a type without a fixed size, which is either BYTE, whose length the file chooses,
// or an unknown type.
static size_t fixed_item_size(uint16_t type)
{
    switch (type) {
    case laz_point10: return 20;
    case laz_gpstime11: return 8;
    case laz_rgb12: return 6;
    case laz_wavepacket13: return 29;
    default: return 0;
    }
}

// Has to pass before open_pointwise_stream is called, which takes an unknown type for BYTE and a
// version other than 1 for version 2.
bool pointwise_items_supported(const LazItem* items, int item_count, std::string& error)
{
    for (int i = 0; i < item_count; ++i) {
        const LazItem& item = items[i];
        size_t fixed = fixed_item_size(item.type);
        bool known = item.type == laz_byte || fixed != 0;
        if (!known) {
            error = "item " + std::to_string(i + 1) + " has type " + std::to_string(item.type) +
                    ", which a pointwise LASzip stream does not hold";
            return false;
        }
        // WAVEPACKET13 is read in version 1 only.
        int highest = item.type == laz_wavepacket13 ? 1 : 2;
        if (item.version < 1 || item.version > highest) {
            error = std::string("the ") + item_name(item.type) + " item has version " +
                    std::to_string(item.version) + " (korvan-cloud reads 1" +
                    (highest == 2 ? " and 2)" : ")");
            return false;
        }
        // The read steps write a fixed number of bytes, so a different size would shift or overlap
        // the items behind it. For BYTE, fixed is 0 and only an empty item is refused.
        if ((fixed && item.size != fixed) || item.size == 0) {
            error = std::string("the ") + item_name(item.type) + " item is said to be " +
                    std::to_string(item.size) + " bytes long";
            return false;
        }
    }
    return true;
}

// The caller owns the result and releases it with close_pointwise_stream. The item sizes must add
// up to no more than record_length, because the offsets are used without a further check.
PointwiseStream* open_pointwise_stream(const LazItem* items, int item_count, size_t record_length)
{
    auto* s = new PointwiseStream;
    s->record_length = record_length;
    s->previous.assign(record_length, 0);
    size_t at = 0;
    for (int i = 0; i < item_count; ++i) {
        ItemDecoder item;
        item.type = items[i].type;
        item.version = items[i].version;
        // Items sit back to back: POINT10, GPSTIME11 and RGB12 start at 0, 20 and 28 and fill 34
        // bytes.
        item.at = at;
        item.size = items[i].size;
        at += item.size;
        bool v1 = item.version == 1;
        switch (item.type) {
        case laz_point10:
            if (v1) {
                item.point10_v1 = std::make_unique<Point10V1>();
                Point10V1& p = *item.point10_v1;
                // The init calls fix the bit width and, where given, the number of contexts, and
                // are made once per stream. Each count must cover the highest context the matching
                // read step passes, so the two have to change together.
                init_integer_decompressor(p.dx, 32);
                init_integer_decompressor(p.dy, 32, 20);
                init_integer_decompressor(p.z, 32, 20);
                init_integer_decompressor(p.intensity, 16);
                init_integer_decompressor(p.scan_angle, 8, 2);
                init_integer_decompressor(p.source, 16);
            } else {
                item.point10_v2 = std::make_unique<Point10V2>();
                Point10V2& p = *item.point10_v2;
                init_integer_decompressor(p.intensity, 16, 4);
                init_integer_decompressor(p.source, 16);
                init_integer_decompressor(p.dx, 32, 2);
                // 22 contexts for y, as its read step goes up to 20 + 1; z stops at 18 + 1 and
                // needs 20.
                init_integer_decompressor(p.dy, 32, 22);
                init_integer_decompressor(p.z, 32, 20);
            }
            break;
        case laz_gpstime11:
            if (v1) {
                item.gps_v1 = std::make_unique<GpsTimeV1>();
                init_integer_decompressor(item.gps_v1->ic, 32, 6);
            } else {
                item.gps_v2 = std::make_unique<GpsTimeV2>();
                // Contexts 0 to 8; the last one is for the high half of a full time.
                init_integer_decompressor(item.gps_v2->ic, 32, 9);
            }
            break;
        case laz_rgb12:
            if (v1) {
                item.rgb_v1 = std::make_unique<Rgb12V1>();
                init_integer_decompressor(item.rgb_v1->ic, 8, 6);
            } else {
                // Holds symbol models alone, which start_rgb_v2 initialises, so there is nothing
                // to set up here.
                item.rgb_v2 = std::make_unique<Rgb12V2>();
            }
            break;
        case laz_wavepacket13:
            item.wave_v1 = std::make_unique<WavePacketV1>();
            init_integer_decompressor(item.wave_v1->offset, 32);
            init_integer_decompressor(item.wave_v1->packet_size, 32);
            init_integer_decompressor(item.wave_v1->return_point, 32);
            init_integer_decompressor(item.wave_v1->xyz, 32, 3);
            break;
        default:
            if (v1) {
                item.bytes_v1 = std::make_unique<BytesV1>();
                // One context per byte, as read_bytes_v1 uses the byte's position.
                init_integer_decompressor(item.bytes_v1->ic, 8, uint32_t(item.size));
            } else {
                item.bytes_v2 = std::make_unique<BytesV2>();
            }
            break;
        }
        s->items.push_back(std::move(item));
    }
    return s;
}

void close_pointwise_stream(PointwiseStream* stream)
{
    delete stream;
}

// Copies the raw first point out and seeds the item decoders from it, then points the arithmetic
// decoder at the bytes behind it. error_at counts from the start of the chunk.
bool start_pointwise_chunk(PointwiseStream& s, const unsigned char* data, size_t size,
                           unsigned char* first_record, uint64_t& error_at, std::string& error)
{
    s.corrupt = false;
    s.raw_size = s.record_length;
    // Checked before anything is copied, since the start steps below read the raw point without
    // looking at its length.
    if (size < s.record_length) {
        error_at = size;
        error = "the chunk ends inside its first point";
        return false;
    }
    std::memcpy(first_record, data, s.record_length);
    std::memcpy(s.previous.data(), data, s.record_length);
    for (ItemDecoder& item : s.items) {
        const unsigned char* raw = data + item.at;
        switch (item.type) {
        case laz_point10:
            if (item.point10_v1)
                start_point10_v1(*item.point10_v1, raw);
            else
                start_point10_v2(*item.point10_v2, raw);
            break;
        case laz_gpstime11:
            if (item.gps_v1)
                start_gps_v1(*item.gps_v1, raw);
            else
                start_gps_v2(*item.gps_v2, raw);
            break;
        case laz_rgb12:
            if (item.rgb_v1)
                start_rgb_v1(*item.rgb_v1, raw);
            else
                start_rgb_v2(*item.rgb_v2, raw);
            break;
        case laz_wavepacket13: start_wave_v1(*item.wave_v1, raw); break;
        default:
            if (item.bytes_v1)
                start_bytes_v1(*item.bytes_v1, raw, item.size);
            else
                start_bytes_v2(*item.bytes_v2, raw, item.size);
            break;
        }
    }
    // The coded points follow; their first four bytes are read even when the chunk holds one
    // point (the writer puts them there), which keeps bytes_used right for the next chunk.
    arith_start(s.decoder, data + s.record_length, size - s.record_length);
    return true;
}

// Decodes the count points that follow those already read; the raw first point is not among them.
// The state stays in s, so a chunk can be read in several calls. On failure the records before the
// bad one have been written, and the bad one has been filled as well.
bool next_pointwise_records(PointwiseStream& s, uint32_t count, unsigned char* records,
                            uint64_t& error_at, std::string& error)
{
    ArithDecoder& d = s.decoder;
    for (uint32_t n = 0; n < count; ++n) {
        unsigned char* record = records + size_t(n) * s.record_length;
        for (ItemDecoder& item : s.items) {
            unsigned char* out = record + item.at;
            switch (item.type) {
            case laz_point10:
                if (item.point10_v2)
                    read_point10_v2(d, *item.point10_v2, out);
                else
                    read_point10_v1(d, *item.point10_v1, out);
                break;
            case laz_gpstime11:
                if (item.gps_v2) {
                    // Only noted here: the rest of the record is still decoded, and the check
                    // after the item loop reports it.
                    if (!read_gps_v2(d, *item.gps_v2, out))
                        s.corrupt = true;
                } else {
                    read_gps_v1(d, *item.gps_v1, out);
                }
                break;
            case laz_rgb12:
                if (item.rgb_v2)
                    read_rgb_v2(d, *item.rgb_v2, out);
                else
                    read_rgb_v1(d, *item.rgb_v1, out);
                break;
            case laz_wavepacket13: read_wave_v1(d, *item.wave_v1, out); break;
            default:
                if (item.bytes_v2)
                    read_bytes_v2(d, *item.bytes_v2, out);
                else
                    read_bytes_v1(d, *item.bytes_v1, out);
                break;
            }
        }
        // One check per record is enough, as the items are decoded to the end either way. Running
        // out of data takes precedence over corruption in the message. The decoder counts from the
        // first coded byte, so the raw point's length is added: 34 raw bytes and 1000 coded ones
        // give 1034.
        if (d.overrun || s.corrupt) {
            error_at = s.raw_size + (d.overrun ? d.size : d.at);
            error = d.overrun ? "the compressed points end early (the chunk's data runs out)"
                              : "the compressed points are corrupt";
            return false;
        }
    }
    return true;
}

// Meaningful for finding the next chunk once the points of this one have been read, as it follows
// the decoder's current position.
size_t pointwise_bytes_used(const PointwiseStream& s)
{
    return s.raw_size + s.decoder.at;
}

// Decodes a whole chunk in one call with a stream of its own. records must have room for count
// records of record_length bytes.
bool decode_pointwise_chunk(const unsigned char* data, size_t size, const LazItem* items,
                            int item_count, uint32_t count, unsigned char* records,
                            size_t record_length, uint32_t& decoded, size_t& used,
                            uint64_t& error_at, std::string& error)
{
    // Set first, so that a failure reports nothing decoded, even though some records may already
    // be filled.
    decoded = 0;
    used = 0;
    // An empty chunk succeeds without its data being touched; without this return, count - 1 below
    // would wrap around.
    if (count == 0)
        return true;
    // The stream is freed on each return path, in the same way as close_pointwise_stream would do
    // it.
    std::unique_ptr<PointwiseStream> s(open_pointwise_stream(items, item_count, record_length));
    if (!start_pointwise_chunk(*s, data, size, records, error_at, error))
        return false;
    // The first record was filled by the start step. With a count of 1 this call decodes nothing
    // and succeeds.
    if (!next_pointwise_records(*s, count - 1, records + record_length, error_at, error))
        return false;
    decoded = count;
    used = pointwise_bytes_used(*s);
    return true;
}
