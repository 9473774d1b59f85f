// cloudio/laz/layered/laz_layered.cpp: one chunk of LASzip's layered compression (point formats 6 to 10):
// the first point raw, the chunk's point count, the byte size of every layer of every item,
// then the layers, each an arithmetic-coded stream of its own.
#include "cloudio/laz/layered/laz_layered.h"

#include <cstring>
#include <vector>

#include "cloudio/laz/layered/laz_items14.h"
#include "cloudio/laz/layered/laz_point14.h"
#include "cloudio/core/little_endian.h"

namespace {

// The values index the four-entry seen array in plan_items. Both colour items map to rgb_item,
// which is why a record cannot hold RGB14 and RGBNIR14 together.
enum ItemKind { point_item, rgb_item, byte_item, wave_item };

struct LayeredItem {
    ItemKind kind;
    uint32_t size;
    uint32_t at;          // offset in the record
    uint32_t layers;      // how many layers it has
    uint32_t first_layer; // index of its first layer in the chunk's list
    // False means version 3, as plan_items rejects other versions.
    bool version4;
};

// The decoders of one worker thread, kept from chunk to chunk so their models are allocated once.
struct LayeredState {
    Point14Decoder point;
    Rgb14Decoder rgb;
    Byte14Decoder bytes;
    Wave14Decoder wave;
    std::vector<LazLayer> layers;
};

} // namespace

// Each thread has its own copy, so chunks can be decoded in parallel without locks. The contents
// outlive a chunk, so a decoder must be started again before it is used for the next one.
static thread_local LayeredState state;

static std::string item_name(const LazItem& item)
{
    switch (item.type) {
    case laz_point14: return "POINT14";
    case laz_rgb14: return "RGB14";
    case laz_rgbnir14: return "RGBNIR14";
    case laz_wavepacket14: return "WAVEPACKET14";
    case laz_byte14: return "BYTE14";
    // The pointwise types are named only so that plan_items can say what it found when it rejects
    // them.
    case laz_byte: return "BYTE";
    case laz_point10: return "POINT10";
    case laz_gpstime11: return "GPSTIME11";
    case laz_rgb12: return "RGB12";
    case laz_wavepacket13: return "WAVEPACKET13";
    default: return "item type " + std::to_string(item.type);
    }
}

// The layered items korvan decodes: POINT14 first, then at most one each of colour, wave packet
// and extra bytes.
static bool plan_items(const LazItem* items, int item_count, size_t record_length,
                       std::vector<LayeredItem>& plan, uint64_t& error_at, std::string& error)
{
    error_at = 0;   // the item list is not in the chunk
    plan.clear();
    uint32_t at = 0, layers = 0;
    bool seen[4] = {};
    for (int i = 0; i < item_count; ++i) {
        const LazItem& item = items[i];
        // at and first_layer take the totals of the items before this one, which are advanced only
        // once the item is accepted. If POINT14 is followed by RGBNIR14, the colour's layers start
        // at point14_layers and a third item's at point14_layers + 2.
        LayeredItem p{point_item, item.size, at, 0, layers, item.version == 4};
        uint32_t wanted = 0;
        switch (item.type) {
        case laz_point14:
            p.kind = point_item;
            p.layers = point14_layers;
            wanted = point14_size;
            break;
        case laz_rgb14:
            p.kind = rgb_item;
            p.layers = 1;
            wanted = 6;
            break;
        case laz_rgbnir14:
            p.kind = rgb_item;
            p.layers = 2;
            wanted = 8;
            break;
        case laz_wavepacket14:
            p.kind = wave_item;
            p.layers = 1;
            wanted = wave14_size;
            break;
        case laz_byte14:
            p.kind = byte_item;
            p.layers = item.size;
            // Extra bytes may have any size but zero, so the item's own size is what is wanted and
            // the zero test below does the rest.
            wanted = item.size;
            break;
        default:
            error = "the layered LAZ item list holds " + item_name(item) +
                ", which layered compression does not use";
            return false;
        }
        if (item.version != 3 && item.version != 4) {
            error = item_name(item) + " version " + std::to_string(item.version) +
                " is not one korvan-cloud decodes (3 or 4)";
            return false;
        }
        if (item.size != wanted || wanted == 0) {
            error = item_name(item) + " of " + std::to_string(item.size) + " bytes (it has " +
                std::to_string(wanted) + ")";
            return false;
        }
        // The first test fails both for a list that starts with another item and for a POINT14
        // further on; seen catches repeats of the other kinds.
        if ((i == 0) != (p.kind == point_item) || seen[p.kind]) {
            error = "the layered LAZ item list must start with POINT14 and hold each other item "
                    "at most once";
            return false;
        }
        seen[p.kind] = true;
        plan.push_back(p);
        at += item.size;
        layers += p.layers;
    }
    if (plan.empty()) {
        error = "the layered LAZ item list is empty";
        return false;
    }
    // A record longer than its items is accepted, and the decoder fills the rest with zeros. Later
    // code relies on this test when it subtracts the items' size from record_length.
    if (at > record_length) {
        error = "the LAZ items take " + std::to_string(at) + " bytes, more than the " +
            std::to_string(record_length) + "-byte point record";
        return false;
    }
    return true;
}

static std::string layer_name(const LayeredItem& item, uint32_t layer)
{
    switch (item.kind) {
    case point_item: return std::string(point14_layer_names[layer]) + " layer";
    case rgb_item: return layer == 0 ? "RGB layer" : "NIR layer";
    case wave_item: return "wave packet layer";
    case byte_item: return "extra byte " + std::to_string(layer) + " layer";
    }
    return "layer";
}

// Past its bytes a decoder reads zeros: the points it gave are not the file's. False with the
// end of the first layer that ran out.
static bool check_overruns(const std::vector<LayeredItem>& plan,
                           const std::vector<LazLayer>& layers, uint32_t points, uint64_t& error_at,
                           std::string& error)
{
    const Point14Decoder& point = state.point;
    for (const LayeredItem& item : plan) {
        for (uint32_t i = 0; i < item.layers; ++i) {
            // Stays null for a layer that was not decoded, such as one the caller skipped, so only
            // streams that supplied values are checked.
            const ArithDecoder* decoder = nullptr;
            if (item.kind == point_item && point.changed[i])
                decoder = &point.layers[i];
            else if (item.kind == rgb_item &&
                     (i == 0 ? state.rgb.rgb_changed : state.rgb.nir_changed))
                decoder = i == 0 ? &state.rgb.rgb : &state.rgb.nir;
            else if (item.kind == byte_item && state.bytes.changed[i])
                decoder = &state.bytes.layers[i];
            else if (item.kind == wave_item && state.wave.changed)
                decoder = &state.wave.layer;
            if (decoder && decoder->overrun) {
                const LazLayer& layer = layers[item.first_layer + i];
                // The reported offset is where the layer's bytes stop: a layer at 500 with 40
                // bytes gives 540.
                error_at = layer.at + layer.size;
                error = "the " + layer_name(item, i) +
                    " of the layered LAZ chunk ends before its " + std::to_string(points) +
                    " points do";
                return false;
            }
        }
    }
    return true;
}

// Whether the layer is one of the fields the caller leaves out.
static bool layer_skipped(const LayeredItem& item, uint32_t layer, uint32_t skipped)
{
    switch (item.kind) {
    case point_item:
        // The numbers are positions in POINT14's list of layers, and must match the order in which
        // the chunk stores them.
        return ((skipped & layered_gps_time) && layer == 8) ||
            ((skipped & layered_user_data) && layer == 6) ||
            ((skipped & layered_scan_angle) && layer == 5) ||
            ((skipped & layered_point_source) && layer == 7);
    // Only near infrared can be left out of a colour item; its layer 0, the RGB one, is always
    // kept.
    case rgb_item: return (skipped & layered_nir) && layer == 1;
    case byte_item: return skipped & layered_extra_bytes;
    case wave_item: return skipped & layered_wave_packet;
    }
    return false;
}

// The layers of a chunk whose first point takes the plan's bytes, from its table of sizes; end:
// the chunk's last byte + 1.
static bool find_layers(const unsigned char* data, size_t size, const std::vector<LayeredItem>& plan,
                        uint32_t skipped, std::vector<LazLayer>& layers, uint64_t& end,
                        uint64_t& error_at, std::string& error)
{
    // plan_items never accepts an empty plan, so there is a last item, and its end gives the
    // totals for the whole plan.
    const LayeredItem& tail = plan.back();
    uint32_t layer_count = tail.first_layer + tail.layers;
    // The 4 bytes added are the point count between the raw point and the table. With a 36-byte
    // point and 10 layers the table starts at 40 and the first layer at 80.
    uint64_t sizes_at = tail.at + tail.size + 4;
    uint64_t at = sizes_at + 4 * uint64_t(layer_count);
    if (size < at) {
        error_at = size;
        error = "the layered LAZ chunk ends inside its table of layer sizes";
        return false;
    }
    layers.resize(layer_count);
    for (const LayeredItem& item : plan) {
        for (uint32_t i = 0; i < item.layers; ++i) {
            uint32_t index = item.first_layer + i;
            uint32_t bytes = le_u32(data + sizes_at + 4 * index);
            // at never exceeds size here: the table check ensures it at first and this test keeps
            // it so for each further layer. The subtraction therefore cannot wrap, and no large
            // claimed size can overflow a sum.
            if (bytes > size - at) {
                error_at = sizes_at + 4 * index;
                error = "the " + layer_name(item, i) + " of the layered LAZ chunk claims " +
                    std::to_string(bytes) + " bytes, past the chunk's end";
                return false;
            }
            layers[index].data = data + at;
            // A skipped layer is given size 0, but at still moves on by its stored size, or the
            // layers after it would be read from the wrong place.
            layers[index].size = layer_skipped(item, i, skipped) ? 0 : bytes;
            layers[index].at = at;
            at += bytes;
        }
    }
    end = at;
    return true;
}

bool layered_chunk_length(const unsigned char* data, size_t size, const LazItem* items,
                          int item_count, size_t record_length, uint64_t& length,
                          uint64_t& error_at, std::string& error)
{
    length = 0;
    // The plan and layers are local, so measuring a chunk leaves this thread's decoding state
    // alone.
    std::vector<LayeredItem> plan;
    std::vector<LazLayer> layers;
    if (!plan_items(items, item_count, record_length, plan, error_at, error))
        return false;
    // Nothing is skipped and no point is decoded: the length follows from the size table alone. It
    // stays 0 on failure, since find_layers sets it only on success.
    return find_layers(data, size, plan, 0, layers, length, error_at, error);
}

bool decode_layered_chunk(const unsigned char* data, size_t size, const LazItem* items,
                          int item_count, uint32_t count, unsigned char* records,
                          size_t record_length, uint32_t& decoded, uint64_t& error_at,
                          std::string& error)
{
    return decode_layered_chunk_skipping(data, size, items, item_count, count, records,
                                         record_length, 0, decoded, error_at, error);
}

bool decode_layered_chunk_skipping(const unsigned char* data, size_t size, const LazItem* items,
                                   int item_count, uint32_t count, unsigned char* records,
                                   size_t record_length, uint32_t skipped, uint32_t& decoded,
                                   uint64_t& error_at, std::string& error)
{
    // Stays 0 on every failure, even when some records have already been written by then.
    decoded = 0;
    std::vector<LayeredItem> plan;
    if (!plan_items(items, item_count, record_length, plan, error_at, error))
        return false;
    const LayeredItem& tail = plan.back();
    size_t raw_size = tail.at + tail.size;
    if (size < raw_size + 4) {
        error_at = size;
        error = "the layered LAZ chunk ends inside its first point or its point count";
        return false;
    }
    uint32_t points = le_u32(data + raw_size);
    // Checked before anything is written, because records has room for count points only.
    if (points == 0 || points > count) {
        error_at = raw_size;
        error = "the layered LAZ chunk holds " + std::to_string(points) + " points; " +
            (points ? "at most " + std::to_string(count) + " were expected"
                    : "a chunk holds at least one");
        return false;
    }
    // The first point is stored uncompressed, so it is copied as it is. The decoders later read
    // the same bytes from data as their first prediction.
    std::memcpy(records, data, raw_size);
    // Bytes the items do not cover become zero: 36 bytes of items in a 40-byte record leave 4 to
    // clear.
    std::memset(records + raw_size, 0, record_length - raw_size);
    // A single point needs no layers, so the size table is not even looked at.
    if (points == 1) {
        decoded = 1;
        return true;
    }

    std::vector<LazLayer>& layers = state.layers;
    uint64_t sizes_at = raw_size + 4, end = 0;
    if (!find_layers(data, size, plan, skipped, layers, end, error_at, error))
        return false;
    // XY cannot be skipped by the caller, so a size of 0 here comes from the chunk itself.
    if (layers[0].size == 0) {
        error_at = sizes_at;
        error =
            "the layered LAZ chunk has no XY layer for its " + std::to_string(points) + " points";
        return false;
    }
    Point14Decoder& point = state.point;
    // POINT14 must be started first, because it sets the scanner channel that the other items take
    // as their first.
    start_point14(point, data, layers.data());
    uint32_t channel = point.current;
    for (const LayeredItem& item : plan) {
        const unsigned char* first = data + item.at;
        const LazLayer* own = layers.data() + item.first_layer;
        if (item.kind == rgb_item)
            start_rgb14(state.rgb, item.layers == 2, item.version4, first, own, channel);
        else if (item.kind == byte_item)
            start_byte14(state.bytes, item.size, item.version4, first, own, channel);
        else if (item.kind == wave_item)
            start_wave14(state.wave, item.version4, first, own[0], channel);
    }

    // plan_items guarantees that entry 0 is POINT14, which has its own call in the loop, so the
    // others start at entry 1.
    const LayeredItem* others = plan.data() + 1;
    size_t other_count = plan.size() - 1;
    for (uint32_t n = 1; n < points; ++n) {
        unsigned char* record = records + n * record_length;
        if (!decode_point14(point, record)) {
            // Zeros read past a layer's end can make the point decoder fail too, so a layer that
            // ran out is reported in preference to a corrupt GPS time layer.
            if (!check_overruns(plan, layers, points, error_at, error))
                return false;
            error_at = layers[8].at;
            error = "the GPS time layer of the layered LAZ chunk is corrupt";
            return false;
        }
        // Read again after each point, since decode_point14 may have switched channel and the
        // other items must use this point's channel.
        channel = point.current;
        for (size_t i = 0; i < other_count; ++i) {
            // The items write to separate parts of the record and read separate streams, so they
            // depend on the point's channel but not on each other.
            const LayeredItem& item = others[i];
            if (item.kind == rgb_item)
                decode_rgb14(state.rgb, channel, record + item.at);
            else if (item.kind == byte_item)
                decode_byte14(state.bytes, channel, record + item.at);
            else
                decode_wave14(state.wave, channel, record + item.at);
        }
        if (raw_size < record_length)
            std::memset(record + raw_size, 0, record_length - raw_size);
    }

    // One check after the loop is enough: overrun stays set once a read goes past the end, and the
    // reads in between return zeros without leaving the data.
    if (!check_overruns(plan, layers, points, error_at, error))
        return false;
    decoded = points;
    return true;
}
