// cloudio/laz/pointwise/laz_items10.cpp: the pointwise LASzip items beside POINT10: GPSTIME11, RGB12 and BYTE
// (extra bytes) in versions 1 and 2, WAVEPACKET13 in version 1.
#include <cstring>

#include "cloudio/laz/pointwise/laz_items10.h"
#include "cloudio/core/little_endian.h"

// ---- GPSTIME11 ----

void start_gps_v1(GpsTimeV1& s, const unsigned char* item)
{
    // 512 symbols: 0 to 509 scale the last difference, 510 announces a time stored in full and 511
    // repeats the last time.
    init_symbol_model(s.multi, 512);
    init_symbol_model(s.zero_diff, 3);
    reset_integer_decompressor(s.ic);
    s.last_diff = 0;
    s.extreme = 0;
    s.last = int64_t(le_u64(item));
}

// Times are handled as 64-bit integers, whatever the eight bytes mean. A symbol says how the step
// from the last time relates to last_diff, and decompress_integer then refines that prediction.
void read_gps_v1(ArithDecoder& d, GpsTimeV1& s, unsigned char* item)
{
    const int32_t multi_max = 512;
    // With a zero last_diff every multiple would predict 0, so a smaller model is used: 0 repeats
    // the time, 1 brings a new difference, 2 a full 64-bit time.
    if (s.last_diff == 0) {
        uint32_t multi = decode_symbol(d, s.zero_diff);
        if (multi == 1) {
            s.last_diff = decompress_integer(d, s.ic, 0, 0);
            // The sum is done unsigned so that an overflow wraps instead of being undefined
            // behaviour. The int64_t step sign-extends a negative difference first.
            s.last = int64_t(uint64_t(s.last) + uint64_t(int64_t(s.last_diff)));
        } else if (multi == 2) {
            s.last = int64_t(read_int64(d));
        }
    } else {
        int32_t multi = int32_t(decode_symbol(d, s.multi));
        if (multi < multi_max - 2) {
            int32_t diff;
            if (multi == 1) {
                diff = decompress_integer(d, s.ic, s.last_diff, 1);
                s.last_diff = diff;
                s.extreme = 0;
            } else if (multi == 0) {
                // Symbol 0 stands for a step much shorter than the last: with last_diff 100 the
                // prediction is 25. The reference stays as it is until the fourth such step, so a
                // few outliers do not disturb it. Symbol 1 sets the count back to 0, while
                // multipliers 2 to 508 leave it alone.
                diff = decompress_integer(d, s.ic, s.last_diff / 4, 2);
                if (++s.extreme > 3) {
                    s.last_diff = diff;
                    s.extreme = 0;
                }
            } else if (multi < 10) {
                // The symbol is the multiplier itself: last_diff 20 and symbol 5 predict 100. The
                // last argument picks the context by the size of the multiplier, and must stay
                // below the 6 contexts this decompressor is set up with.
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 3);
            } else if (multi < 50) {
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 4);
            } else {
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 5);
                // 509 is the largest multiplier, so it counts towards replacing the reference in
                // the same way as symbol 0.
                if (multi == multi_max - 3 && ++s.extreme > 3) {
                    s.last_diff = diff;
                    s.extreme = 0;
                }
            }
            s.last = int64_t(uint64_t(s.last) + uint64_t(int64_t(diff)));
        } else if (multi < multi_max - 1) {
            s.last = int64_t(read_int64(d));
        }
    }
    store_u64(item, uint64_t(s.last));
}

// Symbols 0 to 500 are multipliers and 501 to 510 stand for -1 to -10. That makes 511 the
// unchanged time, 512 a full time and 513 to 515 a switch to another sequence, 516 symbols in
// total.
static const int32_t gps_multi = 500;
static const int32_t gps_multi_minus = -10;
static const int32_t gps_multi_unchanged = gps_multi - gps_multi_minus + 1;
static const int32_t gps_multi_code_full = gps_multi - gps_multi_minus + 2;
static const int32_t gps_multi_total = gps_multi - gps_multi_minus + 6;

void start_gps_v2(GpsTimeV2& s, const unsigned char* item)
{
    init_symbol_model(s.multi, uint32_t(gps_multi_total));
    // Six symbols for a sequence whose last difference is 0: unchanged, new difference, full time,
    // and three switches.
    init_symbol_model(s.zero_diff, 6);
    reset_integer_decompressor(s.ic);
    s.last = s.next = 0;
    for (int i = 0; i < 4; ++i) {
        s.last_diff[i] = 0;
        s.extreme[i] = 0;
        s.times[i] = 0;
    }
    // The first point fills sequence 0; the other three start at time 0 with no difference.
    s.times[0] = int64_t(le_u64(item));
}

// A time that does not fit a 32-bit difference: its high half predicted from the last one's.
static void read_full_time(ArithDecoder& d, GpsTimeV2& s)
{
    // The new time opens the next slot in rotation, replacing what was there. s.last must still
    // name the old slot on the next line, which predicts from it, so it moves only afterwards.
    s.next = (s.next + 1) & 3;
    uint64_t high = uint32_t(decompress_integer(d, s.ic, int32_t(uint64_t(s.times[s.last]) >> 32), 8));
    s.times[s.next] = int64_t(high << 32 | read_int(d));
    s.last = s.next;
    // A zero difference sends the next read of this sequence to the zero_diff model, since the old
    // slot's step says nothing about the new one.
    s.last_diff[s.last] = 0;
    s.extreme[s.last] = 0;
}

// A diff that, after extreme multipliers keep coming, becomes the new reference diff.
static void note_extreme(GpsTimeV2& s, int32_t diff)
{
    // The count belongs to the current sequence, and the fourth extreme step makes its difference
    // the new reference.
    if (++s.extreme[s.last] > 3) {
        s.last_diff[s.last] = diff;
        s.extreme[s.last] = 0;
    }
}

// Each of the four sequences keeps its own time, reference difference and extreme count. A switch
// symbol only changes s.last; the loop then reads a further symbol, which gives the time within
// the chosen sequence.
bool read_gps_v2(ArithDecoder& d, GpsTimeV2& s, unsigned char* item)
{
    // A writer switches to another of the four time sequences at most once per point; a stream
    // that keeps switching is corrupt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A reference, so a switch made here lasts into the following points, and the slot chosen
        // by read_full_time is seen too.
        unsigned& last = s.last;
        if (s.last_diff[last] == 0) {
            int32_t multi = int32_t(decode_symbol(d, s.zero_diff));
            if (multi == 1) {
                s.last_diff[last] = decompress_integer(d, s.ic, 0, 0);
                s.times[last] = int64_t(uint64_t(s.times[last]) + uint64_t(int64_t(s.last_diff[last])));
                s.extreme[last] = 0;
            } else if (multi == 2) {
                read_full_time(d, s);
            } else if (multi > 2) {
                // Symbols 3 to 5 move 1 to 3 sequences ahead, modulo 4: from sequence 3, symbol 4
                // leads to (3 + 4 - 2) & 3 = 1.
                last = (last + unsigned(multi) - 2) & 3;
                continue;
            }
        } else {
            int32_t multi = int32_t(decode_symbol(d, s.multi));
            if (multi == 1) {
                // Unlike version 1, the decoded difference does not replace last_diff here; only
                // the extreme count is cleared.
                s.times[last] = int64_t(uint64_t(s.times[last]) +
                                        uint64_t(int64_t(decompress_integer(d, s.ic, s.last_diff[last], 1))));
                s.extreme[last] = 0;
            } else if (multi < gps_multi_unchanged) {
                int32_t diff;
                if (multi == 0) {
                    diff = decompress_integer(d, s.ic, 0, 7);
                    note_extreme(s, diff);
                } else if (multi < gps_multi) {
                    diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff[last]),
                                              multi < 10 ? 2 : 3);
                } else if (multi == gps_multi) {
                    diff = decompress_integer(d, s.ic, wrap_mul(gps_multi, s.last_diff[last]), 4);
                    note_extreme(s, diff);
                } else {
                    // Maps the symbol to a negative multiplier: 503 becomes -3, so a last_diff of
                    // 20 predicts -60. The limit of -10 counts as extreme, as do symbols 0 and
                    // 500.
                    multi = gps_multi - multi;
                    if (multi > gps_multi_minus) {
                        diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff[last]), 5);
                    } else {
                        diff = decompress_integer(
                            d, s.ic, wrap_mul(gps_multi_minus, s.last_diff[last]), 6);
                        note_extreme(s, diff);
                    }
                }
                s.times[last] = int64_t(uint64_t(s.times[last]) + uint64_t(int64_t(diff)));
            } else if (multi == gps_multi_code_full) {
                read_full_time(d, s);
            } else if (multi > gps_multi_code_full) {
                // Symbols 513 to 515 move 1 to 3 sequences ahead, as 3 to 5 do in the other model.
                last = (last + unsigned(multi - gps_multi_code_full)) & 3;
                continue;
            }
        }
        store_u64(item, uint64_t(s.times[s.last]));
        return true;
    }
    // Reached after a second switch. The item still gets a defined value, the time of the sequence
    // last chosen, but the caller must heed the false.
    store_u64(item, uint64_t(s.times[s.last]));
    return false;
}

// ---- RGB12 ----

void start_rgb_v1(Rgb12V1& s, const unsigned char* item)
{
    // Six bits, two per channel: bit 2c says that the low byte of channel c is coded, bit 2c + 1
    // its high byte.
    init_symbol_model(s.used, 64);
    reset_integer_decompressor(s.ic);
    for (int i = 0; i < 3; ++i)
        s.last[i] = le_u16(item + 2 * i);
}

void read_rgb_v1(ArithDecoder& d, Rgb12V1& s, unsigned char* item)
{
    uint32_t used = decode_symbol(d, s.used);
    for (uint32_t c = 0; c < 3; ++c) {
        uint32_t low = s.last[c] & 0xFF, high = s.last[c] >> 8;
        // A clear bit keeps the byte of the last point. A symbol of 9 (bits 0 and 3) thus reads
        // the low byte of channel 0 and the high byte of channel 1. The context number equals the
        // bit number.
        if (used & (1u << (2 * c)))
            low = uint32_t(decompress_integer(d, s.ic, int32_t(low), 2 * c)) & 0xFF;
        if (used & (1u << (2 * c + 1)))
            high = uint32_t(decompress_integer(d, s.ic, int32_t(high), 2 * c + 1)) & 0xFF;
        s.last[c] = uint16_t(low | high << 8);
        store_u16(item + 2 * c, s.last[c]);
    }
}

void start_rgb_v2(Rgb12V2& s, const unsigned char* item)
{
    // Seven bits: 0 to 5 mark the coded bytes as in version 1, and bit 6 says that channels 1 and
    // 2 are not simply copies of channel 0.
    init_symbol_model(s.used, 128);
    for (SymbolModel& m : s.diff)
        init_symbol_model(m, 256);
    for (int i = 0; i < 3; ++i)
        s.last[i] = le_u16(item + 2 * i);
}

// Channel 0 is decoded first because its change since the last point predicts the other two. The
// new colour is built in rgb, as s.last must keep the old values until the end.
void read_rgb_v2(ArithDecoder& d, Rgb12V2& s, unsigned char* item)
{
    const uint16_t* last = s.last;
    uint16_t rgb[3];
    uint32_t used = decode_symbol(d, s.used);
    if (used & 1)
        rgb[0] = fold_byte(int32_t(uint8_t(decode_symbol(d, s.diff[0]))) + (last[0] & 0xFF));
    else
        rgb[0] = last[0] & 0xFF;
    if (used & 2)
        rgb[0] |= uint16_t(fold_byte(int32_t(uint8_t(decode_symbol(d, s.diff[1]))) + (last[0] >> 8)) << 8);
    else
        rgb[0] |= last[0] & 0xFF00;
    if (used & 64) {
        // The change of channel 0's low byte is applied to channel 1: if it went from 100 to 110,
        // a last value of 50 gives a prediction of 60. The order of the decode_symbol calls, low
        // bytes of channels 1 and 2 and then their high bytes, is the order in the stream.
        int32_t diff = (rgb[0] & 0xFF) - (last[0] & 0xFF);
        if (used & 4)
            rgb[1] = fold_byte(int32_t(uint8_t(decode_symbol(d, s.diff[2]))) +
                               clamp_byte(diff + (last[1] & 0xFF)));
        else
            rgb[1] = last[1] & 0xFF;
        if (used & 16) {
            uint8_t corr = uint8_t(decode_symbol(d, s.diff[4]));
            // Channel 2 is predicted from the mean change of the other two: changes of 10 and 6
            // give 8. If channel 1's byte was not coded, its change is 0 and the mean is half of
            // channel 0's.
            diff = (diff + ((rgb[1] & 0xFF) - (last[1] & 0xFF))) / 2;
            rgb[2] = fold_byte(int32_t(corr) + clamp_byte(diff + (last[2] & 0xFF)));
        } else {
            rgb[2] = last[2] & 0xFF;
        }
        // The high bytes start afresh from channel 0's high byte; the low bytes' change is not
        // carried over.
        diff = (rgb[0] >> 8) - (last[0] >> 8);
        if (used & 8)
            rgb[1] |= uint16_t(fold_byte(int32_t(uint8_t(decode_symbol(d, s.diff[3]))) +
                                         clamp_byte(diff + (last[1] >> 8)))
                               << 8);
        else
            rgb[1] |= last[1] & 0xFF00;
        if (used & 32) {
            uint8_t corr = uint8_t(decode_symbol(d, s.diff[5]));
            diff = (diff + ((rgb[1] >> 8) - (last[1] >> 8))) / 2;
            rgb[2] |= uint16_t(fold_byte(int32_t(corr) + clamp_byte(diff + (last[2] >> 8))) << 8);
        } else {
            rgb[2] |= last[2] & 0xFF00;
        }
    } else {
        // With bit 6 clear the point is grey and no further symbols are read.
        rgb[1] = rgb[2] = rgb[0];
    }
    for (int c = 0; c < 3; ++c) {
        s.last[c] = rgb[c];
        store_u16(item + 2 * c, rgb[c]);
    }
}

// ---- BYTE (extra bytes) ----

void start_bytes_v1(BytesV1& s, const unsigned char* item, size_t size)
{
    reset_integer_decompressor(s.ic);
    // The length of last is also the item size that the read step goes by.
    s.last.assign(item, item + size);
}

void read_bytes_v1(ArithDecoder& d, BytesV1& s, unsigned char* item)
{
    // Each byte is predicted from the same byte of the last point, with its position as context,
    // so the decompressor needs at least as many contexts as there are bytes.
    for (size_t i = 0; i < s.last.size(); ++i)
        item[i] = uint8_t(decompress_integer(d, s.ic, s.last[i], uint32_t(i)));
    std::memcpy(s.last.data(), item, s.last.size());
}

void start_bytes_v2(BytesV2& s, const unsigned char* item, size_t size)
{
    // One model per byte position, so that each extra byte gathers its own statistics.
    s.models.resize(size);
    for (SymbolModel& m : s.models)
        init_symbol_model(m, 256);
    s.last.assign(item, item + size);
}

void read_bytes_v2(ArithDecoder& d, BytesV2& s, unsigned char* item)
{
    // The symbol is a difference to the same byte of the last point. last is refreshed after the
    // loop.
    for (size_t i = 0; i < s.last.size(); ++i)
        item[i] = fold_byte(int32_t(s.last[i]) + int32_t(decode_symbol(d, s.models[i])));
    std::memcpy(s.last.data(), item, s.last.size());
}

// ---- WAVEPACKET13: a packet index byte, then offset, size, return point and x, y, z ----

void start_wave_v1(WavePacketV1& s, const unsigned char* item)
{
    init_symbol_model(s.packet_index, 256);
    for (SymbolModel& m : s.offset_diff)
        init_symbol_model(m, 4);
    reset_integer_decompressor(s.offset);
    reset_integer_decompressor(s.packet_size);
    reset_integer_decompressor(s.return_point);
    reset_integer_decompressor(s.xyz);
    s.last_diff_32 = 0;
    s.last_offset_symbol = 0;
    // Byte 0, the packet index, is coded without prediction and is not kept. In the 28 bytes that
    // are, the offset is at 0, the size at 8, the return point at 12 and x, y, z at 16, 20 and 24.
    std::memcpy(s.last, item + 1, 28);
}

void read_wave_v1(ArithDecoder& d, WavePacketV1& s, unsigned char* item)
{
    item[0] = uint8_t(decode_symbol(d, s.packet_index));
    unsigned char* packet = item + 1;
    const unsigned char* last = s.last;
    // The previous symbol picks the model for this one, so it is read as an index before being
    // overwritten.
    s.last_offset_symbol = decode_symbol(d, s.offset_diff[s.last_offset_symbol & 3]);
    uint64_t offset;
    if (s.last_offset_symbol == 0) {
        offset = le_u64(last);
    } else if (s.last_offset_symbol == 1) {
        // The packet follows directly on the last one: offset 1000 and size 256 give 1256. Symbol
        // 0 repeats the offset, 2 adds a coded difference and 3 reads the full 64 bits.
        offset = le_u64(last) + le_u32(last + 8);
    } else if (s.last_offset_symbol == 2) {
        s.last_diff_32 = decompress_integer(d, s.offset, s.last_diff_32);
        offset = le_u64(last) + uint64_t(int64_t(s.last_diff_32));
    } else {
        offset = read_int64(d);
    }
    store_u64(packet, offset);
    store_u32(packet + 8, uint32_t(decompress_integer(d, s.packet_size, le_i32(last + 8))));
    store_u32(packet + 12, uint32_t(decompress_integer(d, s.return_point, le_i32(last + 12))));
    // The three values are coded as 32-bit integers, whatever they represent, one context for
    // each.
    for (uint32_t c = 0; c < 3; ++c)
        store_u32(packet + 16 + 4 * c,
                uint32_t(decompress_integer(d, s.xyz, le_i32(last + 16 + 4 * c), c)));
    // Comes last because the predictions above read the old packet through last.
    std::memcpy(s.last, packet, 28);
}
