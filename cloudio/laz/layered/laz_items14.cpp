// cloudio/laz/layered/laz_items14.cpp: decoding the layered RGB14, RGBNIR14, BYTE14 and WAVEPACKET14 items.
// They follow the scanner channel POINT14 decoded: each channel has its own models, started
// from the point before when the channel first appears in the chunk.
#include "cloudio/laz/layered/laz_items14.h"

#include <cstring>

#include "cloudio/core/little_endian.h"

// A chunk's start: no channel seen yet but the first point's.
template <typename Decoder>
static void reset_channels(Decoder& d, bool version4, uint32_t channel)
{
    d.version4 = version4;
    // Only the used flags are cleared. A channel's models and last values stay as the previous
    // chunk left them until its start function overwrites them, so nothing may read them while
    // used is false.
    for (auto& c : d.channels)
        c.used = false;
    d.current = channel & 3;
}

// Moves d to channel and returns the channel whose last values predict this point (see the
// version note in the header). start(c, from) starts channel c from channel from's last values.
template <typename Decoder, typename Start>
static inline uint32_t switch_channel(Decoder& d, uint32_t channel, Start start)
{
    // Callers predict from the returned channel's last values but decode with the models of
    // d.current. The two differ only when version 3 goes back to a used channel: moving from
    // channel 0 to a used channel 2 returns 0 in version 3 and 2 in version 4.
    uint32_t from = d.current;
    if (channel == from)
        return from;
    d.current = channel;
    if (!d.channels[channel].used) {
        start(d.channels[channel], d.channels[from]);
        return channel;
    }
    return d.version4 ? channel : from;
}

// Only the layers the chunk stores bytes for need their models.
static void start_rgb_channel(Rgb14Channel& c, bool rgb, bool nir, const uint16_t* last)
{
    c.used = true;
    // Copies all four values, so last must point at four entries even when the item has no near
    // infrared.
    std::memcpy(c.last, last, sizeof c.last);
    if (rgb) {
        // The 128 symbols are seven flags: bits 0 to 5 tell which of the six colour bytes carry a
        // corrector, bit 6 that green and blue are coded apart from red.
        init_symbol_model(c.rgb_used, 128);
        for (SymbolModel& m : c.rgb_diff)
            init_symbol_model(m, 256);
    }
    if (nir) {
        init_symbol_model(c.nir_used, 4);
        for (SymbolModel& m : c.nir_diff)
            init_symbol_model(m, 256);
    }
}

// The layers are started before the first channel because their changed flags decide which models
// that channel gets. first points at this item's part of the chunk's raw first point, which
// predicts the second point.
void start_rgb14(Rgb14Decoder& d, bool has_nir, bool version4, const unsigned char* first,
                 const LazLayer* layers, uint32_t channel)
{
    d.has_nir = has_nir;
    reset_channels(d, version4, channel);
    uint16_t last[4] = {le_u16(first), le_u16(first + 2), le_u16(first + 4),
                        uint16_t(has_nir ? le_u16(first + 6) : 0)};
    d.rgb_changed = start_layer(d.rgb, layers[0]);
    d.nir_changed = has_nir && start_layer(d.nir, layers[1]);
    start_rgb_channel(d.channels[d.current], d.rgb_changed, d.nir_changed, last);
}

// The symbol is added modulo 256, so it can lower a value too: predicted 10 with symbol 250 gives
// 260, folded to 4.
static inline uint32_t rgb_byte(ArithDecoder& a, SymbolModel& m, int32_t predicted)
{
    return fold_byte(int32_t(decode_symbol(a, m)) + predicted);
}

// last and rgb may be the same array, as decode_rgb14 passes them: the result is gathered in
// locals and stored at the end, because the predictions need the old values. All bytes share one
// stream, so the order of the decoding steps is fixed: both red bytes, low green, low blue, high
// green, high blue.
static void decode_rgb(ArithDecoder& a, Rgb14Channel& models, const uint16_t* last, uint16_t* rgb)
{
    uint32_t used = decode_symbol(a, models.rgb_used);
    uint32_t red = (used & 1) ? rgb_byte(a, models.rgb_diff[0], last[0] & 0xFF) : last[0] & 0xFFu;
    red |= (used & 2) ? rgb_byte(a, models.rgb_diff[1], last[0] >> 8) << 8 : last[0] & 0xFF00u;
    // With bit 6 clear the point is grey: green and blue take red's full value and no more symbols
    // are read.
    uint32_t green = red, blue = red;
    if (used & 64) {
        // Green is expected to change as red did. If red's low byte went from 100 to 110, an old
        // green of 50 predicts 60, and one of 250 predicts 255 because the sum is clamped.
        int32_t diff = int32_t(red & 0xFF) - (last[0] & 0xFF);
        green = (used & 4) ? rgb_byte(a, models.rgb_diff[2], clamp_byte(diff + (last[1] & 0xFF)))
                           : last[1] & 0xFFu;
        if (used & 16) {
            // Blue is predicted from the mean of the red and green changes, rounded toward zero:
            // red up 10 and green up 12 give 11, so an old blue of 30 predicts 41.
            diff = (diff + (int32_t(green & 0xFF) - (last[1] & 0xFF))) / 2;
            blue = rgb_byte(a, models.rgb_diff[4], clamp_byte(diff + (last[2] & 0xFF)));
        } else {
            blue = last[2] & 0xFFu;
        }
        // The high bytes use their own changes, so diff is computed afresh from red before green
        // and blue are completed.
        diff = int32_t(red >> 8) - (last[0] >> 8);
        green |= (used & 8)
            ? rgb_byte(a, models.rgb_diff[3], clamp_byte(diff + (last[1] >> 8))) << 8
            : last[1] & 0xFF00u;
        if (used & 32) {
            diff = (diff + (int32_t(green >> 8) - (last[1] >> 8))) / 2;
            blue |= rgb_byte(a, models.rgb_diff[5], clamp_byte(diff + (last[2] >> 8))) << 8;
        } else {
            blue |= last[2] & 0xFF00u;
        }
    }
    rgb[0] = uint16_t(red);
    rgb[1] = uint16_t(green);
    rgb[2] = uint16_t(blue);
}

void decode_rgb14(Rgb14Decoder& d, uint32_t channel, unsigned char* out)
{
    uint32_t from = switch_channel(d, channel, [&d](Rgb14Channel& c, const Rgb14Channel& f) {
        start_rgb_channel(c, d.rgb_changed, d.nir_changed, f.last);
    });
    uint16_t* last = d.channels[from].last;
    Rgb14Channel& models = d.channels[d.current];
    // Without a coded layer last is never altered, so every point repeats the first point's
    // colour.
    if (d.rgb_changed)
        decode_rgb(d.rgb, models, last, last);
    store_u16(out, last[0]);
    store_u16(out + 2, last[1]);
    store_u16(out + 4, last[2]);
    // An RGB14 item ends after 6 bytes; a fourth value would land outside it.
    if (!d.has_nir)
        return;
    if (d.nir_changed) {
        uint32_t used = decode_symbol(d.nir, models.nir_used);
        // Each near infrared byte is predicted by its own old value alone, without the colour
        // changes.
        uint32_t nir =
            (used & 1) ? rgb_byte(d.nir, models.nir_diff[0], last[3] & 0xFF) : last[3] & 0xFFu;
        nir |=
            (used & 2) ? rgb_byte(d.nir, models.nir_diff[1], last[3] >> 8) << 8 : last[3] & 0xFF00u;
        last[3] = uint16_t(nir);
    }
    store_u16(out + 6, last[3]);
}

// Models of unchanged bytes are not initialised here, so decode_byte14 must test changed before
// using one. last never points into c itself, because switch_channel returns early when the
// channel stays the same; assign could not copy from its own storage.
static void start_byte_channel(Byte14Channel& c, uint32_t count, const uint8_t* changed,
                               const uint8_t* last)
{
    c.used = true;
    c.last.assign(last, last + count);
    c.models.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (changed[i])
            init_symbol_model(c.models[i], 256);
}

void start_byte14(Byte14Decoder& d, uint32_t count, bool version4, const unsigned char* first,
                  const LazLayer* layers, uint32_t channel)
{
    d.count = count;
    reset_channels(d, version4, channel);
    d.layers.resize(count);
    // The flags are uint8_t because a vector of bool offers no data() array to hand to
    // start_byte_channel.
    d.changed.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        d.changed[i] = start_layer(d.layers[i], layers[i]);
    start_byte_channel(d.channels[d.current], count, d.changed.data(), first);
}

void decode_byte14(Byte14Decoder& d, uint32_t channel, unsigned char* out)
{
    uint32_t count = d.count;
    uint32_t from = switch_channel(d, channel, [&d](Byte14Channel& c, const Byte14Channel& f) {
        start_byte_channel(c, d.count, d.changed.data(), f.last.data());
    });
    uint8_t* last = d.channels[from].last.data();
    SymbolModel* models = d.channels[d.current].models.data();
    // Each byte has its own stream and model, so one unchanged byte does not affect the others; it
    // just repeats its last value.
    for (uint32_t i = 0; i < count; ++i) {
        if (d.changed[i])
            last[i] = fold_byte(int32_t(last[i]) + int32_t(decode_symbol(d.layers[i], models[i])));
        out[i] = last[i];
    }
}

static void start_wave_channel(Wave14Channel& c, bool changed, const unsigned char* last)
{
    c.used = true;
    std::memcpy(c.last, last, wave14_size);
    // A new channel inherits only the 29 record bytes. Its offset history starts at zero, whatever
    // the channel it was started from has seen.
    c.last_offset_diff = 0;
    c.last_offset_kind = 0;
    if (!changed)
        return;
    init_symbol_model(c.packet_index, 256);
    // There is one model for each kind the preceding offset can have.
    for (SymbolModel& m : c.offset_kind)
        init_symbol_model(m, 4);
    init_integer_decompressor(c.offset_diff, 32);
    init_integer_decompressor(c.packet_size, 32);
    init_integer_decompressor(c.return_point, 32);
    init_integer_decompressor(c.xyz, 32, 3);
}

void start_wave14(Wave14Decoder& d, bool version4, const unsigned char* first,
                  const LazLayer& layer, uint32_t channel)
{
    reset_channels(d, version4, channel);
    d.changed = start_layer(d.layer, layer);
    start_wave_channel(d.channels[d.current], d.changed, first);
}

// The record: descriptor index (1 byte), offset to the waveform data (8), packet size (4),
// return point location (4, a float kept as its bits) and the x, y, z of the wave (4 each).
void decode_wave14(Wave14Decoder& d, uint32_t channel, unsigned char* out)
{
    uint32_t from = switch_channel(d, channel, [&d](Wave14Channel& c, const Wave14Channel& f) {
        start_wave_channel(c, d.changed, f.last);
    });
    unsigned char* last = d.channels[from].last;
    if (d.changed) {
        Wave14Channel& c = d.channels[d.current];
        ArithDecoder& a = d.layer;
        // The new record is built aside and copied over last at the end, so the predictions all
        // read the old one.
        unsigned char item[wave14_size];
        item[0] = uint8_t(decode_symbol(a, c.packet_index));
        uint64_t last_offset = le_u64(last + 1);
        uint32_t last_size = le_u32(last + 9);
        // The old kind selects the model and is then replaced; four symbols keep it a valid index
        // for the next point.
        c.last_offset_kind = decode_symbol(a, c.offset_kind[c.last_offset_kind]);
        uint64_t offset;
        // Kind 0 repeats the offset, 1 continues right behind the previous packet (offset 1000 and
        // size 256 give 1256), 2 adds a predicted difference and any other reads 64 raw bits.
        if (c.last_offset_kind == 0) {
            offset = last_offset;
        } else if (c.last_offset_kind == 1) {
            offset = last_offset + last_size;
        } else if (c.last_offset_kind == 2) {
            c.last_offset_diff = decompress_integer(a, c.offset_diff, c.last_offset_diff);
            // The difference is widened with its sign first, so a negative one moves the offset
            // back through unsigned wraparound.
            offset = last_offset + uint64_t(int64_t(c.last_offset_diff));
        } else {
            offset = read_int64(a);
        }
        store_u64(item + 1, offset);
        store_u32(item + 9, uint32_t(decompress_integer(a, c.packet_size, int32_t(last_size))));
        store_u32(item + 13, uint32_t(decompress_integer(a, c.return_point, le_i32(last + 13))));
        // The axis number is the context, giving x, y and z separate models for the corrector's
        // bit count.
        for (uint32_t i = 0; i < 3; ++i)
            store_u32(item + 17 + 4 * i,
                      uint32_t(decompress_integer(a, c.xyz, le_i32(last + 17 + 4 * i), i)));
        std::memcpy(last, item, wave14_size);
    }
    std::memcpy(out, last, wave14_size);
}
