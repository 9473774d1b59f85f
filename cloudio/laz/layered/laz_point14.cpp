// cloudio/laz/layered/laz_point14.cpp: decoding LASzip's layered POINT14 item. The XY layer carries which
// fields changed, the scanner channel and the returns; every other field has a layer of its own,
// decoded only when the chunk stores bytes for it.
#include "cloudio/laz/layered/laz_point14.h"

#include "cloudio/core/little_endian.h"

// Indexed by Point14Layer, so both lists must keep the same order. It is also the order in which
// start_point14 takes the chunk's layers.
const char* const point14_layer_names[point14_layers] = {
    "XY", "Z", "classification", "flags", "intensity", "scan angle", "user data", "point source",
    "GPS time"};

// These values index d.layers, d.changed and the layers array given to start_point14, so a layer's
// position here decides which bytes its field is decoded from.
enum Point14Layer {
    xy_layer,
    z_layer,
    class_layer,
    flags_layer,
    intensity_layer,
    angle_layer,
    user_layer,
    source_layer,
    gps_layer
};

// Context of the X/Y models from the number of returns (row) and the return number (column).
static const uint8_t return_map_6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3},
    {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5},
};

// Context of the Z model: how far the return number is from the number of returns, up to 7.
static uint8_t return_level_8(uint32_t n, uint32_t r)
{
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping. With n = 5
    // and r = 2 the level is 3; with n = 15 and r = 0 the distance of 15 is capped to 7, the last
    // slot of last_z.
    uint32_t distance = n > r ? n - r : r - n;
    return uint8_t(distance < 7 ? distance : 7);
}

// GPS time multipliers: a difference is coded as a multiple of the sequence's last difference.
static const uint32_t gps_multi_max = 500;
// Signed, unlike gps_multi_max. In the sums below it converts to unsigned and wraps, which still
// gives 500 + 10 + 1 = 511.
static const int32_t gps_multi_min = -10;
static const uint32_t gps_code_full = gps_multi_max - gps_multi_min + 1;     // 511
static const uint32_t gps_multi_symbols = gps_multi_max - gps_multi_min + 5; // 515

// Unpacks the 30 little-endian bytes of a record. write_point14 is its exact inverse, so a change
// to one layout must be made in both.
Point14Fields read_point14(const unsigned char* b)
{
    Point14Fields p;
    p.x = le_i32(b);
    p.y = le_i32(b + 4);
    p.z = le_i32(b + 8);
    p.intensity = le_u16(b + 12);
    p.return_number = b[14] & 0x0F;
    p.number_of_returns = b[14] >> 4;
    // Bits 6 and 7 move down to 4 and 5, closing the gap left by the channel, so flags fits the 64
    // symbols of its model. Byte 0xB5 gives flags 0x25 and channel 3.
    p.flags = uint8_t((b[15] & 0x0F) | (b[15] >> 2 & 0x30));
    p.channel = b[15] >> 4 & 3;
    p.classification = b[16];
    p.user_data = b[17];
    p.scan_angle = int16_t(le_u16(b + 18));
    p.point_source = le_u16(b + 20);
    // Kept as raw bits, not as a double: the GPS time layer codes integer differences of these
    // bits, and rounding would break them.
    p.gps_time = le_u64(b + 22);
    return p;
}

void write_point14(const Point14Fields& p, unsigned char* b)
{
    store_u32(b, uint32_t(p.x));
    store_u32(b + 4, uint32_t(p.y));
    store_u32(b + 8, uint32_t(p.z));
    store_u16(b + 12, p.intensity);
    b[14] = uint8_t(p.return_number | p.number_of_returns << 4);
    // Reopens the gap for the channel: flags 0x25 and channel 3 give 0xB5 again.
    b[15] = uint8_t((p.flags & 0x0F) | p.channel << 4 | (p.flags & 0x30) << 2);
    b[16] = p.classification;
    b[17] = p.user_data;
    store_u16(b + 18, uint16_t(p.scan_angle));
    store_u16(b + 20, p.point_source);
    store_u64(b + 22, p.gps_time);
}

// A model of a family whose members are initialised on first use in a chunk.
template <typename Mask>
static inline SymbolModel& lazy_model(SymbolModel* models, Mask& ready, uint32_t i,
                                      uint32_t symbols)
{
    // Clearing a mask in start_channel is enough to reset its whole family: each model is then set
    // up again when first needed, and models the chunk doesn't use cost nothing.
    if (!(ready >> i & 1)) {
        init_symbol_model(models[i], symbols);
        // The 1 is widened to Mask first, because families of 64 models shift by up to 63.
        ready |= Mask(1) << i;
    }
    return models[i];
}

// A channel's first point in the chunk predicts from `from`, the point before it. Only the
// layers the chunk stores bytes for need their models.
static void start_channel(Point14Channel& c, const Point14Fields& from, const bool* changed)
{
    c.used = true;
    c.last = from;
    // The point copied from another channel may have this set, but a new channel's first context
    // must start with its time bit clear.
    c.last.gps_time_changed = false;
    // Seven change bits make 128 symbols, with one model for each of the eight values of
    // last_context.
    for (SymbolModel& m : c.changed_values)
        init_symbol_model(m, 128);
    // Three symbols are enough because a switch always goes to one of the other three channels.
    init_symbol_model(c.scanner_channel, 3);
    // Thirteen symbols cover steps of +2 to +14; no change, +1 and -1 have codes of their own in
    // the change bits.
    init_symbol_model(c.return_number_same_time, 13);
    c.number_of_returns_ready = c.return_number_ready = 0;
    init_integer_decompressor(c.dx, 32, 2);
    // The Y contexts are an even k from 0 to 20 plus 1 for a single return, so 0 to 21. Z stops at
    // 18 + 1 and needs 20.
    init_integer_decompressor(c.dy, 32, 22);
    if (changed[z_layer])
        init_integer_decompressor(c.z, 32, 20);
    if (changed[intensity_layer])
        init_integer_decompressor(c.intensity, 16, 4);
    if (changed[angle_layer])
        init_integer_decompressor(c.scan_angle, 16, 2);
    if (changed[source_layer])
        init_integer_decompressor(c.point_source, 16);
    // Twelve medians: six values from return_map_6, each with and without a changed GPS time.
    for (int i = 0; i < 12; ++i) {
        init_median5(c.x_median[i]);
        init_median5(c.y_median[i]);
    }
    for (int i = 0; i < 8; ++i) {
        c.last_z[i] = from.z;
        c.last_intensity[i] = from.intensity;
    }
    c.classification_ready = c.flags_ready = c.user_data_ready = 0;
    if (changed[gps_layer]) {
        init_integer_decompressor(c.gps_time, 32, 9);
        init_symbol_model(c.gps_multiplier, gps_multi_symbols);
        init_symbol_model(c.gps_zero_diff, 5);
    }
    c.gps_last = c.gps_next = 0;
    for (int i = 0; i < 4; ++i) {
        c.gps_times[i] = 0;
        c.gps_diffs[i] = 0;
        c.gps_extremes[i] = 0;
    }
    // Only sequence 0 starts from a real time. The other three stay at zero until read_full_time
    // fills them.
    c.gps_times[0] = from.gps_time;
}

// Sets up the decoder from the chunk's raw first point and must run before decode_point14. Only
// that point's channel is started here; another starts when the stream first switches to it, from
// the point decoded just before.
void start_point14(Point14Decoder& d, const unsigned char* first, const LazLayer* layers)
{
    Point14Fields p = read_point14(first);
    for (Point14Channel& c : d.channels)
        c.used = false;
    d.current = p.channel;
    // Must come before start_channel, which reads d.changed to choose the models to set up. An
    // empty layer leaves its decoder untouched, so that decoder must not be read while its flag is
    // false.
    for (int i = 0; i < point14_layers; ++i)
        d.changed[i] = start_layer(d.layers[i], layers[i]);
    start_channel(d.channels[d.current], p, d.changed);
}

// Multiplies unsigned because signed overflow is undefined: 499 times 10,000,000 wraps to
// 695,032,704.
static inline int32_t wrapping_product(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

// A difference far from the multiple predicted: after four in a row it becomes the prediction.
static inline void count_extreme(Point14Channel& c, int32_t diff)
{
    // The fourth extreme difference replaces the stored one and restarts the count. Ordinary
    // multiples leave the count alone; only a repeat of the last difference or a new one clears
    // it.
    if (++c.gps_extremes[c.gps_last] > 3) {
        c.gps_diffs[c.gps_last] = diff;
        c.gps_extremes[c.gps_last] = 0;
    }
}

// A time no 32-bit difference reaches: its high half predicted, its low half raw; it starts
// the next sequence.
static inline void read_full_time(ArithDecoder& d, Point14Channel& c)
{
    // Slots are reused in turn, so the fifth full time overwrites the first of them. gps_last must
    // still name the old sequence while the high half is decoded, since that sequence's time
    // predicts it.
    c.gps_next = (c.gps_next + 1) & 3;
    int32_t high = decompress_integer(d, c.gps_time, int32_t(c.gps_times[c.gps_last] >> 32), 8);
    c.gps_times[c.gps_next] = uint64_t(uint32_t(high)) << 32 | read_int(d);
    c.gps_last = c.gps_next;
    // A zero difference sends the next time of this sequence through the gps_zero_diff model,
    // where a real difference can be learnt.
    c.gps_diffs[c.gps_last] = 0;
    c.gps_extremes[c.gps_last] = 0;
}

// Updates c's current GPS time sequence with the next time. A valid stream switches sequence at
// most once before a time; more switches mean corrupt data.
static bool read_gps_time(ArithDecoder& d, Point14Channel& c)
{
    for (int switches = 0; switches < 4; ++switches) {
        uint32_t s = c.gps_last;
        // Without a last difference there is nothing to multiply, so a smaller model is used: 0 is
        // a new difference, 1 a full time, 2 to 4 a switch of sequence.
        if (c.gps_diffs[s] == 0) {
            uint32_t multi = decode_symbol(d, c.gps_zero_diff);
            if (multi == 0) {
                int32_t diff = decompress_integer(d, c.gps_time, 0, 0);
                c.gps_diffs[s] = diff;
                // Widening through int64_t extends the sign, so a negative difference moves the
                // 64-bit time back.
                c.gps_times[s] += uint64_t(int64_t(diff));
                c.gps_extremes[s] = 0;
                return true;
            }
            if (multi == 1) {
                read_full_time(d, c);
                return true;
            }
            // Symbols 2 to 4 move one to three sequences on: from sequence 3, symbol 2 leads to 0.
            // The loop then reads again with that sequence's own difference.
            c.gps_last = (s + multi - 1) & 3;
            continue;
        }
        uint32_t multi = decode_symbol(d, c.gps_multiplier);
        // The last difference is repeated with a small correction. gps_diffs keeps its old value,
        // so corrections don't build up in the prediction.
        if (multi == 1) {
            c.gps_times[s] +=
                uint64_t(int64_t(decompress_integer(d, c.gps_time, c.gps_diffs[s], 1)));
            c.gps_extremes[s] = 0;
            return true;
        }
        if (multi < gps_code_full) {
            int32_t diff;
            if (multi == 0) {
                diff = decompress_integer(d, c.gps_time, 0, 7);
                count_extreme(c, diff);
            } else if (multi < gps_multi_max) {
                // Codes 2 to 499 are the multiple itself: code 3 after a difference of 50 predicts
                // 150. Small and large multiples use separate contexts.
                diff = decompress_integer(d, c.gps_time,
                                          wrapping_product(int32_t(multi), c.gps_diffs[s]),
                                          multi < 10 ? 2 : 3);
            } else if (multi == gps_multi_max) {
                diff = decompress_integer(
                    d, c.gps_time, wrapping_product(int32_t(gps_multi_max), c.gps_diffs[s]), 4);
                count_extreme(c, diff);
            } else {
                // Codes 501 to 510 stand for multiples -1 to -10. The last one is the limit, so it
                // is counted as extreme, as 500 is.
                int32_t negative = int32_t(gps_multi_max) - int32_t(multi);
                if (negative > gps_multi_min) {
                    diff = decompress_integer(d, c.gps_time,
                                              wrapping_product(negative, c.gps_diffs[s]), 5);
                } else {
                    diff = decompress_integer(d, c.gps_time,
                                              wrapping_product(gps_multi_min, c.gps_diffs[s]), 6);
                    count_extreme(c, diff);
                }
            }
            c.gps_times[s] += uint64_t(int64_t(diff));
            return true;
        }
        if (multi == gps_code_full) {
            read_full_time(d, c);
            return true;
        }
        // Codes 512 to 514 switch one to three sequences on.
        c.gps_last = (s + multi - gps_code_full) & 3;
    }
    return false;
}

bool decode_point14(Point14Decoder& d, unsigned char* record)
{
    Point14Channel* c = &d.channels[d.current];
    Point14Fields* last = &c->last;
    ArithDecoder& xy = d.layers[xy_layer];

    // Built from the current channel's last point before anything changes: bit 0 first return, bit
    // 1 last return, bit 2 its time changed. A single return with a new time gives 7.
    uint32_t last_context = (last->return_number == 1) |
        (last->return_number >= last->number_of_returns) << 1 |
        uint32_t(last->gps_time_changed) << 2;
    uint32_t changed = decode_symbol(xy, c->changed_values[last_context]);
    if (changed & 64) {
        // The symbol counts from the next channel: from channel 2, symbol 1 gives (2 + 1 + 1) & 3
        // = 0.
        uint32_t channel = (d.current + decode_symbol(xy, c->scanner_channel) + 1) & 3;
        Point14Channel& next = d.channels[channel];
        // Must run while last still points into the old channel. A channel already in use keeps
        // its own last point and models instead.
        if (!next.used)
            start_channel(next, *last, d.changed);
        d.current = channel;
        c = &next;
        last = &c->last;
        // A channel just started has copied the old channel's number, which would otherwise be
        // written into the record.
        last->channel = uint8_t(channel);
    }
    bool source_changed = changed >> 5 & 1;
    bool gps_changed = changed >> 4 & 1;
    bool angle_changed = changed >> 3 & 1;

    uint32_t n = last->number_of_returns;
    uint32_t r = last->return_number;
    if (changed & 4) {
        // The model is chosen by the old number of returns, then n takes the new one.
        n = decode_symbol(xy, lazy_model(c->number_of_returns, c->number_of_returns_ready, n, 16));
        last->number_of_returns = uint8_t(n);
    }
    switch (changed & 3) {
    case 1: r = (r + 1) & 15; break;
    // Adding 15 is subtracting 1 modulo 16, so return 0 wraps to 15.
    case 2: r = (r + 15) & 15; break;
    case 3:
        if (gps_changed)
            r = decode_symbol(xy, lazy_model(c->return_number, c->return_number_ready, r, 16));
        else
            r = (r + decode_symbol(xy, c->return_number_same_time) + 2) & 15;
        break;
    default: break;
    }
    last->return_number = uint8_t(r);

    // For return 1 of 3 the map gives 3, so the context is 6, or 7 when the time changed. The
    // returns must be decoded first, as the later contexts depend on them.
    uint32_t xy_context = uint32_t(return_map_6[n][r]) << 1 | gps_changed;
    uint32_t single = n == 1;
    uint32_t position = (r == 1) | (r >= n) << 1; // first 1, last 2, only 3, middle 0

    int32_t diff = decompress_integer(xy, c->dx, median5(c->x_median[xy_context]), single);
    // Added unsigned so that coordinates wrap instead of overflowing.
    last->x = int32_t(uint32_t(last->x) + uint32_t(diff));
    add_median5(c->x_median[xy_context], diff);
    // The k left by the X decode picks the Y context, so X must come first. A k of 7 gives context
    // 6, and 25 is capped to 20; a single return adds 1.
    uint32_t k = c->dx.k;
    diff = decompress_integer(xy, c->dy, median5(c->y_median[xy_context]),
                              single + (k < 20 ? (k & ~1u) : 20));
    last->y = int32_t(uint32_t(last->y) + uint32_t(diff));
    add_median5(c->y_median[xy_context], diff);

    if (d.changed[z_layer]) {
        k = (c->dx.k + c->dy.k) / 2;
        uint32_t level = return_level_8(n, r);
        // Predicted from the last Z at the same level, not from the previous point, so different
        // returns of a pulse don't disturb each other.
        last->z = decompress_integer(d.layers[z_layer], c->z, c->last_z[level],
                                     single + (k < 18 ? (k & ~1u) : 18));
        c->last_z[level] = last->z;
    }
    if (d.changed[class_layer]) {
        // Only the low five bits of the last class choose the model, so classes 2 and 34 share
        // one. Class 2 on a single return gives context 5.
        uint32_t context = (last->classification & 0x1Fu) << 1 | (position == 3);
        last->classification = uint8_t(
            decode_symbol(d.layers[class_layer],
                          lazy_model(c->classification, c->classification_ready, context, 256)));
    }
    if (d.changed[flags_layer]) {
        last->flags = uint8_t(decode_symbol(d.layers[flags_layer],
                                            lazy_model(c->flags, c->flags_ready, last->flags, 64)));
    }
    if (d.changed[intensity_layer]) {
        uint32_t context = position << 1 | gps_changed;
        // The prediction depends on position and time change, but the decoder's context on
        // position alone: eight stored values, four contexts.
        uint16_t intensity = uint16_t(decompress_integer(d.layers[intensity_layer], c->intensity,
                                                         c->last_intensity[context], position));
        c->last_intensity[context] = intensity;
        last->intensity = intensity;
    }
    // Both tests are needed: the XY layer says whether this point's angle changed, the flag
    // whether there are bytes to read. Otherwise the channel's last angle stays.
    if (d.changed[angle_layer] && angle_changed) {
        last->scan_angle = int16_t(decompress_integer(d.layers[angle_layer], c->scan_angle,
                                                      last->scan_angle, gps_changed));
    }
    if (d.changed[user_layer]) {
        last->user_data = uint8_t(
            decode_symbol(d.layers[user_layer],
                          lazy_model(c->user_data, c->user_data_ready, last->user_data / 4u, 256)));
    }
    if (d.changed[source_layer] && source_changed) {
        last->point_source = uint16_t(
            decompress_integer(d.layers[source_layer], c->point_source, last->point_source));
    }
    if (d.changed[gps_layer] && gps_changed) {
        // On failure the record is not written, but the channel has already advanced, so decoding
        // can't resume within this chunk.
        if (!read_gps_time(d.layers[gps_layer], *c))
            return false;
        last->gps_time = c->gps_times[c->gps_last];
    }
    write_point14(*last, record);
    // Set after decoding, for the context of this channel's next point.
    last->gps_time_changed = gps_changed;
    return true;
}
