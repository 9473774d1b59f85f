// cloudio/laz_pointwise.cpp: the pointwise LASzip items (POINT10, GPSTIME11, RGB12, BYTE in
// versions 1 and 2, WAVEPACKET13 in version 1) decoded point after point from one arithmetic-coded
// chunk into LAS point records.
#include <cstring>
#include <memory>

#include "cloudio/laz_arith.h"
#include "cloudio/laz_chunk.h"
#include "cloudio/laz_median.h"
#include "cloudio/laz_pointwise.h"
#include "cloudio/little_endian.h"

// Context tables of the POINT10 version 2 item, indexed by the number of returns and the return
// number (files that number them oddly get contexts of their own).
static const uint8_t return_map[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},   {14, 0, 1, 3, 6, 10, 10, 9},
    {13, 1, 2, 4, 7, 11, 11, 10},     {12, 3, 4, 5, 8, 12, 12, 11},
    {11, 6, 7, 8, 9, 13, 13, 12},     {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14},  {8, 9, 10, 11, 12, 13, 14, 15},
};
// Each entry is the distance between row and column, so return 1 of 3 gives 2 and a lone return, 1
// of 1, gives 0. The result picks which of the eight last_height values predicts z.
static const uint8_t return_level[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5},
    {3, 2, 1, 0, 1, 2, 3, 4}, {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2},
    {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0},
};

// One correction of 256 is enough because the callers pass sums of two byte values, at most 510.
// For example 200 + 100 = 300 becomes 44.
static inline uint8_t fold_byte(int32_t n)
{
    return uint8_t(n < 0 ? n + 256 : (n > 255 ? n - 256 : n));
}

// Holds a predicted color byte in range before a correction is added: a last value of 250 with a
// change of 20 predicts 255, not 270.
static inline int32_t clamp_byte(int32_t n)
{
    return n <= 0 ? 0 : (n >= 255 ? 255 : n);
}

// Goes through unsigned arithmetic because signed overflow is undefined in C++, and a decoded
// difference may carry a coordinate past the 32-bit range. The sum then wraps modulo 2^32.
static inline int32_t wrap_add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// A time multiplier runs into the hundreds while the reference difference may use all 32 bits, so
// the product can overflow. Unsigned arithmetic makes it wrap in a defined way.
static inline int32_t wrap_mul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

// Writes the low byte first whatever the host's byte order, and needs no alignment of b. Bits of v
// above the sixteenth are dropped.
static inline void put_u16(unsigned char* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

static inline void put_u32(unsigned char* b, uint32_t v)
{
    put_u16(b, v);
    put_u16(b + 2, v >> 16);
}

static inline void put_u64(unsigned char* b, uint64_t v)
{
    put_u32(b, uint32_t(v));
    put_u32(b + 4, uint32_t(v >> 32));
}

// 256 models of 256 symbols, one per previous value of a byte, made when first needed.
struct ByteContexts {
    SymbolModel models[256];
    // A model may be used only while its flag is set; context_for sets the flag as it initializes
    // the model.
    bool ready[256] = {};
};

// Clears the flags alone. Models keep their old statistics until context_for initializes them
// again, so a new chunk pays only for the contexts it meets.
static void reset_contexts(ByteContexts& c)
{
    std::memset(c.ready, 0, sizeof c.ready);
}

// Decoding must reach the models through here, since this is where one left over from an earlier
// chunk is brought back to its starting state. The reference points into c, so adaptation during
// decoding persists.
static inline SymbolModel& context_for(ByteContexts& c, uint8_t previous)
{
    if (!c.ready[previous]) {
        init_symbol_model(c.models[previous], 256);
        c.ready[previous] = true;
    }
    return c.models[previous];
}

// State of POINT10 version 1. x and y are predicted from the median of their last three
// differences, the other fields from the last point.
struct Point10V1 {
    IntegerDecompressor dx, dy, z, intensity, scan_angle, source;
    SymbolModel changed;
    ByteContexts flags, classification, user_data;
    int32_t last_x_diff[3], last_y_diff[3];
    // The slot of last_x_diff and last_y_diff that the next point overwrites, running 0, 1, 2 and
    // back to 0.
    int last_incr;
    unsigned char last[20];
};

// State of POINT10 version 2, where predictions are kept apart by kind of return: the medians and
// intensities are indexed through return_map, the heights through return_level.
struct Point10V2 {
    SymbolModel changed;
    IntegerDecompressor intensity, source, dx, dy, z;
    SymbolModel scan_angle[2];
    ByteContexts flags, classification, user_data;
    Median5 x_median[16], y_median[16];
    uint16_t last_intensity[16];
    int32_t last_height[8];
    // The last point, and also the working copy: read_point10_v2 changes it in place and then
    // copies it out.
    unsigned char last[20];
};

// State of GPSTIME11 version 1: one running time, and a reference difference whose multiples
// predict the next step.
struct GpsTimeV1 {
    SymbolModel multi, zero_diff;
    IntegerDecompressor ic;
    // Zero has a meaning of its own: no multiple of it could predict anything, so the next point
    // is read with zero_diff instead of multi.
    int32_t last_diff;
    int extreme;
    int64_t last;
};

// State of GPSTIME11 version 2: four interleaved time sequences, each with its own time, reference
// difference and count of extreme multipliers.
struct GpsTimeV2 {
    SymbolModel multi, zero_diff;
    IntegerDecompressor ic;
    int32_t last_diff[4];
    int extreme[4];
    int64_t times[4];
    // last is the sequence in use, next the slot most recently filled by read_full_time. They
    // differ once the stream switches back to an older sequence.
    unsigned last, next;
};

struct Rgb12V1 {
    SymbolModel used;
    IntegerDecompressor ic;
    uint16_t last[3];
};

// State of RGB12 version 2. The diff models are in pairs, low byte then high byte, for the first,
// second and third channel.
struct Rgb12V2 {
    SymbolModel used;
    SymbolModel diff[6];
    uint16_t last[3];
};

struct BytesV1 {
    IntegerDecompressor ic;
    std::vector<unsigned char> last;
};

// One model per extra byte, and that byte's value in the last point.
struct BytesV2 {
    std::vector<SymbolModel> models;
    std::vector<unsigned char> last;
};

struct WavePacketV1 {
    SymbolModel packet_index;
    SymbolModel offset_diff[4];
    IntegerDecompressor offset, packet_size, return_point, xyz;
    int32_t last_diff_32;
    uint32_t last_offset_symbol;
    // The packet without its leading index byte, so positions here are one less than in the item.
    unsigned char last[28];
};

// One item of the record: where it sits, and the decoder state of its kind.
struct ItemDecoder {
    uint16_t type, version;
    size_t at, size;
    // open_pointwise_stream sets exactly one of these pointers, by type and version. The dispatch
    // code tests one version's pointer and takes the other when it is null.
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

// The items share a single arithmetic decoder, so their symbols are interleaved in one run of
// data. They have to be decoded in list order, point by point; skipping or swapping one would
// misread everything after it.
struct PointwiseStream {
    std::vector<ItemDecoder> items;
    size_t record_length = 0;
    ArithDecoder decoder;
    size_t raw_size = 0;         // the first point's bytes before the arithmetic-coded ones
    bool corrupt = false;        // a decoder met a value no encoder writes
    std::vector<unsigned char> previous;  // the record last decoded
};

// ---- POINT10 ----

static void start_point10_v1(Point10V1& s, const unsigned char* item)
{
    // All adaptive state goes back to its beginning, so a chunk decodes without anything learned
    // in the one before.
    reset_integer_decompressor(s.dx);
    reset_integer_decompressor(s.dy);
    reset_integer_decompressor(s.z);
    reset_integer_decompressor(s.intensity);
    reset_integer_decompressor(s.scan_angle);
    reset_integer_decompressor(s.source);
    init_symbol_model(s.changed, 64);
    reset_contexts(s.flags);
    reset_contexts(s.classification);
    reset_contexts(s.user_data);
    for (int i = 0; i < 3; ++i)
        s.last_x_diff[i] = s.last_y_diff[i] = 0;
    s.last_incr = 0;
    std::memcpy(s.last, item, 20);
}

// Finds the middle value in two or three comparisons. For 5, 1, 3 the first value is the largest,
// so the larger of the other two, 3, is returned.
static int32_t median3(const int32_t* d)
{
    if (d[0] < d[1]) {
        if (d[1] < d[2])
            return d[1];
        return d[0] < d[2] ? d[2] : d[0];
    }
    if (d[0] < d[2])
        return d[0];
    return d[1] < d[2] ? d[2] : d[1];
}

static void read_point10_v1(ArithDecoder& d, Point10V1& s, unsigned char* item)
{
    // Both medians come from earlier points; this point's differences enter the ring only at the
    // end.
    int32_t median_x = median3(s.last_x_diff);
    int32_t median_y = median3(s.last_y_diff);
    std::memcpy(item, s.last, 20);
    int32_t x_diff = decompress_integer(d, s.dx, median_x);
    put_u32(item, uint32_t(wrap_add(le_i32(item), x_diff)));
    // dx leaves in k a measure of how large its correction was, which selects the context for dy,
    // so x has to be decoded first. The cap of 19 fits the 20 contexts dy is opened with.
    uint32_t k = s.dx.k;
    int32_t y_diff = decompress_integer(d, s.dy, median_y, k < 19 ? k : 19);
    put_u32(item + 4, uint32_t(wrap_add(le_i32(item + 4), y_diff)));
    // z uses the average of both: 7 from dx and 4 from dy give context 5.
    k = (k + s.dy.k) / 2;
    // Unlike x and y, z is predicted directly from the last z, and the decoded value is the
    // coordinate itself, not a difference.
    put_u32(item + 8, uint32_t(decompress_integer(d, s.z, le_i32(s.last + 8), k < 19 ? k : 19)));
    uint32_t changed = decode_symbol(d, s.changed);
    // Each bit marks a field that differs from the last point; unmarked fields keep the bytes
    // copied in above. A value of 40 (32 + 8) means that a new intensity and a new classification
    // follow. The fields must be read in this order, from the highest bit down.
    if (changed) {
        if (changed & 32)
            put_u16(item + 12, uint32_t(decompress_integer(d, s.intensity, le_u16(s.last + 12))));
        if (changed & 16)
            item[14] = uint8_t(decode_symbol(d, context_for(s.flags, s.last[14])));
        if (changed & 8)
            item[15] = uint8_t(decode_symbol(d, context_for(s.classification, s.last[15])));
        // The context is 1 when k, the average from x and y, is below 3 and 0 otherwise, which
        // matches the two contexts scan_angle is opened with.
        if (changed & 4)
            item[16] = uint8_t(decompress_integer(d, s.scan_angle, s.last[16], k < 3));
        if (changed & 2)
            item[17] = uint8_t(decode_symbol(d, context_for(s.user_data, s.last[17])));
        if (changed & 1)
            put_u16(item + 18, uint32_t(decompress_integer(d, s.source, le_u16(s.last + 18))));
    }
    // Replaces the oldest of the three differences.
    s.last_x_diff[s.last_incr] = x_diff;
    s.last_y_diff[s.last_incr] = y_diff;
    if (++s.last_incr > 2)
        s.last_incr = 0;
    std::memcpy(s.last, item, 20);
}

static void start_point10_v2(Point10V2& s, const unsigned char* item)
{
    // Sixteen contexts for the medians and intensities but eight heights, so i / 2 clears each
    // height twice.
    for (int i = 0; i < 16; ++i) {
        s.x_median[i] = Median5{};
        s.y_median[i] = Median5{};
        s.last_intensity[i] = 0;
        s.last_height[i / 2] = 0;
    }
    init_symbol_model(s.changed, 64);
    reset_integer_decompressor(s.intensity);
    init_symbol_model(s.scan_angle[0], 256);
    init_symbol_model(s.scan_angle[1], 256);
    reset_integer_decompressor(s.source);
    reset_contexts(s.flags);
    reset_contexts(s.classification);
    reset_contexts(s.user_data);
    reset_integer_decompressor(s.dx);
    reset_integer_decompressor(s.dy);
    reset_integer_decompressor(s.z);
    std::memcpy(s.last, item, 20);
    // Keeps the intensity bytes of last equal to last_intensity of the point's context, which is
    // zero for every context at this moment. read_point10_v2 depends on this: when changed is 0 it
    // leaves these two bytes as they are.
    s.last[12] = s.last[13] = 0;
}

static void read_point10_v2(ArithDecoder& d, Point10V2& s, unsigned char* item)
{
    unsigned char* last = s.last;
    uint32_t changed = decode_symbol(d, s.changed);
    uint32_t r, n, m, l;
    if (changed) {
        // The flags come first because they hold the return numbers that choose the contexts of
        // everything below. The top two bits are swapped compared with version 1: here 32 marks
        // the flags and 16 the intensity.
        if (changed & 32)
            last[14] = uint8_t(decode_symbol(d, context_for(s.flags, last[14])));
        // A flags byte of 17 is return 1 of 2, so r = 1 and n = 2, giving m = 1 and l = 1.
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = return_map[n][r];
        l = return_level[n][r];
        // The prediction is the last intensity seen in context m, not that of the point just
        // before. The decoder's own context is m capped at 3, as it is opened with four.
        if (changed & 16) {
            uint16_t intensity = uint16_t(
                decompress_integer(d, s.intensity, s.last_intensity[m], m < 3 ? m : 3));
            s.last_intensity[m] = intensity;
            put_u16(last + 12, intensity);
        } else {
            // An unmarked intensity still has to be copied, since changed flags may have moved the
            // point to a context m with a different last intensity.
            put_u16(last + 12, s.last_intensity[m]);
        }
        if (changed & 8)
            last[15] = uint8_t(decode_symbol(d, context_for(s.classification, last[15])));
        if (changed & 4) {
            // Bit 6 of the flags, the scan direction in LAS, picks one of two models. The symbol
            // is a correction to the last angle modulo 256.
            int32_t v = int32_t(decode_symbol(d, s.scan_angle[(last[14] >> 6) & 1]));
            last[16] = fold_byte(v + last[16]);
        }
        if (changed & 2)
            last[17] = uint8_t(decode_symbol(d, context_for(s.user_data, last[17])));
        if (changed & 1)
            put_u16(last + 18, uint32_t(decompress_integer(d, s.source, le_u16(last + 18))));
    } else {
        // Nothing changed, yet the coordinates below still need the contexts of the point's
        // return.
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = return_map[n][r];
        l = return_level[n][r];
    }
    // 1 for a pulse with one return, otherwise 0. Added to an even number below, it gives single
    // and multiple returns contexts of their own.
    uint32_t single = n == 1;
    int32_t diff = decompress_integer(d, s.dx, median5(s.x_median[m]), single);
    put_u32(last, uint32_t(wrap_add(le_i32(last), diff)));
    // The difference joins the median after that median was used; adding it earlier would change
    // the prediction.
    add_median5(s.x_median[m], diff);
    uint32_t k = s.dx.k;
    // Clearing the lowest bit of k leaves room for single: k = 7 with a single return gives 6 + 1
    // = 7. The cap of 20 makes 21 the highest context, within the 22 that dy is opened with.
    diff = decompress_integer(d, s.dy, median5(s.y_median[m]),
                              single + (k < 20 ? (k & ~1u) : 20));
    put_u32(last + 4, uint32_t(wrap_add(le_i32(last + 4), diff)));
    add_median5(s.y_median[m], diff);
    k = (s.dx.k + s.dy.k) / 2;
    // Predicted from the last height at the same return level, so ground and canopy returns need
    // not disturb each other. The cap of 18 makes 19 the highest of the 20 contexts.
    int32_t z = decompress_integer(d, s.z, s.last_height[l], single + (k < 18 ? (k & ~1u) : 18));
    put_u32(last + 8, uint32_t(z));
    s.last_height[l] = z;
    std::memcpy(item, last, 20);
}

// ---- GPSTIME11 ----

static void start_gps_v1(GpsTimeV1& s, const unsigned char* item)
{
    init_symbol_model(s.multi, 512);
    init_symbol_model(s.zero_diff, 3);
    reset_integer_decompressor(s.ic);
    s.last_diff = 0;
    s.extreme = 0;
    s.last = int64_t(le_u64(item));
}

static void read_gps_v1(ArithDecoder& d, GpsTimeV1& s, unsigned char* item)
{
    const int32_t multi_max = 512;
    // With no reference difference there are three cases: symbol 0 repeats the time, 1 brings a
    // 32-bit difference that becomes the reference, and 2 brings all 64 bits.
    if (s.last_diff == 0) {
        uint32_t multi = decode_symbol(d, s.zero_diff);
        if (multi == 1) {
            s.last_diff = decompress_integer(d, s.ic, 0, 0);
            // The time's eight bytes are treated as a 64-bit integer, not as a floating-point
            // number, and added unsigned so that overflow wraps.
            s.last = int64_t(uint64_t(s.last) + uint64_t(int64_t(s.last_diff)));
        } else if (multi == 2) {
            s.last = int64_t(read_int64(d));
        }
    } else {
        int32_t multi = int32_t(decode_symbol(d, s.multi));
        // Symbols 0 to 509 scale the reference difference, 510 announces a full time, and 511
        // matches no branch and so repeats the last time.
        if (multi < multi_max - 2) {
            int32_t diff;
            if (multi == 1) {
                // A multiplier of 1 confirms the pace, so the exact new difference becomes the
                // reference and the count of extremes starts over.
                diff = decompress_integer(d, s.ic, s.last_diff, 1);
                s.last_diff = diff;
                s.extreme = 0;
            } else if (multi == 0) {
                // Symbol 0 stands for a step much smaller than the reference, hence the quarter as
                // prediction. The fourth extreme step since the count was last cleared replaces
                // the reference; the count is shared with the other extreme, 509.
                diff = decompress_integer(d, s.ic, s.last_diff / 4, 2);
                if (++s.extreme > 3) {
                    s.last_diff = diff;
                    s.extreme = 0;
                }
            } else if (multi < 10) {
                // The size of the multiplier picks the context as well as the prediction: with a
                // reference of 100, symbol 12 predicts 1200 in context 4.
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 3);
            } else if (multi < 50) {
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 4);
            } else {
                diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff), 5);
                if (multi == multi_max - 3 && ++s.extreme > 3) {
                    s.last_diff = diff;
                    s.extreme = 0;
                }
            }
            s.last = int64_t(uint64_t(s.last) + uint64_t(int64_t(diff)));
        } else if (multi < multi_max - 1) {
            // The reference difference survives a full time here, so the next point is again read
            // with multi.
            s.last = int64_t(read_int64(d));
        }
    }
    put_u64(item, uint64_t(s.last));
}

// Version 2 has 516 symbols: 0 to 500 are multipliers as they stand, 501 to 510 mean -1 to -10,
// 511 repeats the time, 512 announces a full time, and 513 to 515 switch to another sequence.
static const int32_t gps_multi = 500;
static const int32_t gps_multi_minus = -10;
static const int32_t gps_multi_unchanged = gps_multi - gps_multi_minus + 1;
static const int32_t gps_multi_code_full = gps_multi - gps_multi_minus + 2;
static const int32_t gps_multi_total = gps_multi - gps_multi_minus + 6;

static void start_gps_v2(GpsTimeV2& s, const unsigned char* item)
{
    init_symbol_model(s.multi, uint32_t(gps_multi_total));
    init_symbol_model(s.zero_diff, 6);
    reset_integer_decompressor(s.ic);
    s.last = s.next = 0;
    for (int i = 0; i < 4; ++i) {
        s.last_diff[i] = 0;
        s.extreme[i] = 0;
        s.times[i] = 0;
    }
    // Sequence 0 takes the raw first time; the other three start at zero with no reference
    // difference.
    s.times[0] = int64_t(le_u64(item));
}

// A time that does not fit a 32-bit difference: its high half predicted from the last one's.
static void read_full_time(ArithDecoder& d, GpsTimeV2& s)
{
    // Slots are filled in rotation, so a new sequence overwrites the one that was opened longest
    // ago.
    s.next = (s.next + 1) & 3;
    // Decoded in a statement of its own because the high half comes before the low half in the
    // data. The low half has no prediction and is read as it is.
    uint64_t high = uint32_t(decompress_integer(d, s.ic, int32_t(uint64_t(s.times[s.last]) >> 32), 8));
    s.times[s.next] = int64_t(high << 32 | read_int(d));
    s.last = s.next;
    // A zero reference sends the next point of this sequence through the zero_diff symbols.
    s.last_diff[s.last] = 0;
    s.extreme[s.last] = 0;
}

// A diff that, after extreme multipliers keep coming, becomes the new reference diff.
static void note_extreme(GpsTimeV2& s, int32_t diff)
{
    // The count belongs to the current sequence, and its fourth extreme since the last reset
    // changes the reference.
    if (++s.extreme[s.last] > 3) {
        s.last_diff[s.last] = diff;
        s.extreme[s.last] = 0;
    }
}

static bool read_gps_v2(ArithDecoder& d, GpsTimeV2& s, unsigned char* item)
{
    // A writer switches to another of the four time sequences at most once per point; a stream
    // that keeps switching is corrupt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A reference, so that a switch made here outlives the loop and the next point starts in
        // the new sequence.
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
                // Symbols 3, 4 and 5 move 1, 2 or 3 sequences on, modulo 4: from sequence 2,
                // symbol 5 leads to (2 + 5 - 2) & 3 = 1. No time has been decoded yet, so the loop
                // runs again in that sequence.
                last = (last + unsigned(multi) - 2) & 3;
                continue;
            }
        } else {
            int32_t multi = int32_t(decode_symbol(d, s.multi));
            // The reference difference stays as it is here, unlike in version 1, where a
            // multiplier of 1 replaces it.
            if (multi == 1) {
                s.times[last] = int64_t(uint64_t(s.times[last]) +
                                        uint64_t(int64_t(decompress_integer(d, s.ic, s.last_diff[last], 1))));
                s.extreme[last] = 0;
            } else if (multi < gps_multi_unchanged) {
                int32_t diff;
                if (multi == 0) {
                    // Symbol 0 predicts no step at all and has context 7 to itself; version 1
                    // predicts a quarter of the reference.
                    diff = decompress_integer(d, s.ic, 0, 7);
                    note_extreme(s, diff);
                } else if (multi < gps_multi) {
                    diff = decompress_integer(d, s.ic, wrap_mul(multi, s.last_diff[last]),
                                              multi < 10 ? 2 : 3);
                } else if (multi == gps_multi) {
                    diff = decompress_integer(d, s.ic, wrap_mul(gps_multi, s.last_diff[last]), 4);
                    note_extreme(s, diff);
                } else {
                    // Turns the symbol into its negative multiplier: 503 becomes 500 - 503 = -3.
                    // Time may run backwards between neighboring points.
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
                // Symbol 511 falls through all of these branches, which leaves the time unchanged.
                read_full_time(d, s);
            } else if (multi > gps_multi_code_full) {
                last = (last + unsigned(multi - gps_multi_code_full)) & 3;
                continue;
            }
        }
        put_u64(item, uint64_t(s.times[s.last]));
        return true;
    }
    // Reached after two switches in one point. The item is still filled, with the current
    // sequence's time, and false makes the caller mark the stream corrupt.
    put_u64(item, uint64_t(s.times[s.last]));
    return false;
}

// ---- RGB12 ----

static void start_rgb_v1(Rgb12V1& s, const unsigned char* item)
{
    init_symbol_model(s.used, 64);
    reset_integer_decompressor(s.ic);
    for (int i = 0; i < 3; ++i)
        s.last[i] = le_u16(item + 2 * i);
}

static void read_rgb_v1(ArithDecoder& d, Rgb12V1& s, unsigned char* item)
{
    // Two bits per channel, low byte then high byte. A value of 9 (bits 0 and 3) means a new low
    // byte for the first channel and a new high byte for the second.
    uint32_t used = decode_symbol(d, s.used);
    for (uint32_t c = 0; c < 3; ++c) {
        uint32_t low = s.last[c] & 0xFF, high = s.last[c] >> 8;
        // The bit position doubles as the context, so each of the six bytes has its own.
        if (used & (1u << (2 * c)))
            low = uint32_t(decompress_integer(d, s.ic, int32_t(low), 2 * c)) & 0xFF;
        if (used & (1u << (2 * c + 1)))
            high = uint32_t(decompress_integer(d, s.ic, int32_t(high), 2 * c + 1)) & 0xFF;
        s.last[c] = uint16_t(low | high << 8);
        put_u16(item + 2 * c, s.last[c]);
    }
}

static void start_rgb_v2(Rgb12V2& s, const unsigned char* item)
{
    init_symbol_model(s.used, 128);
    for (SymbolModel& m : s.diff)
        init_symbol_model(m, 256);
    for (int i = 0; i < 3; ++i)
        s.last[i] = le_u16(item + 2 * i);
}

static void read_rgb_v2(ArithDecoder& d, Rgb12V2& s, unsigned char* item)
{
    // Must keep the last point's colors until the end of the function, as every prediction below
    // measures a change against them.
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
    // Bit 64 says that the channels are coded separately. The low bytes of channels two and three
    // come first, then their high bytes, and the symbols must be read in that order.
    if (used & 64) {
        // The first channel's change predicts the others. If its low byte goes from 100 to 110, a
        // second channel at 50 is predicted as 60, and a correction of 2 makes it 62.
        int32_t diff = (rgb[0] & 0xFF) - (last[0] & 0xFF);
        if (used & 4)
            rgb[1] = fold_byte(int32_t(uint8_t(decode_symbol(d, s.diff[2]))) +
                               clamp_byte(diff + (last[1] & 0xFF)));
        else
            rgb[1] = last[1] & 0xFF;
        if (used & 16) {
            uint8_t corr = uint8_t(decode_symbol(d, s.diff[4]));
            // The third channel uses the average change of the first two. Changes of 10 and 12
            // give 11; a last value of 250 then predicts 261, clamped to 255, and a correction of
            // 3 folds 258 to 2.
            diff = (diff + ((rgb[1] & 0xFF) - (last[1] & 0xFF))) / 2;
            rgb[2] = fold_byte(int32_t(corr) + clamp_byte(diff + (last[2] & 0xFF)));
        } else {
            rgb[2] = last[2] & 0xFF;
        }
        // Starts again from the first channel for the high bytes; the change computed for the low
        // bytes is finished with.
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
        // Without bit 64 the color is gray: both other channels copy the first, and no symbols are
        // read for them.
        rgb[1] = rgb[2] = rgb[0];
    }
    for (int c = 0; c < 3; ++c) {
        s.last[c] = rgb[c];
        put_u16(item + 2 * c, rgb[c]);
    }
}

// ---- BYTE (extra bytes) ----

static void start_bytes_v1(BytesV1& s, const unsigned char* item, size_t size)
{
    reset_integer_decompressor(s.ic);
    s.last.assign(item, item + size);
}

static void read_bytes_v1(ArithDecoder& d, BytesV1& s, unsigned char* item)
{
    // All bytes share one decompressor, with the byte's position as its context; it is opened with
    // item.size contexts for that reason.
    for (size_t i = 0; i < s.last.size(); ++i)
        item[i] = uint8_t(decompress_integer(d, s.ic, s.last[i], uint32_t(i)));
    std::memcpy(s.last.data(), item, s.last.size());
}

static void start_bytes_v2(BytesV2& s, const unsigned char* item, size_t size)
{
    // The size stays the same for an item, so from the second chunk on this changes nothing and
    // the models are only initialized again.
    s.models.resize(size);
    for (SymbolModel& m : s.models)
        init_symbol_model(m, 256);
    s.last.assign(item, item + size);
}

static void read_bytes_v2(ArithDecoder& d, BytesV2& s, unsigned char* item)
{
    // The symbol is a correction added to the same byte of the last point, modulo 256.
    for (size_t i = 0; i < s.last.size(); ++i)
        item[i] = fold_byte(int32_t(s.last[i]) + int32_t(decode_symbol(d, s.models[i])));
    std::memcpy(s.last.data(), item, s.last.size());
}

// ---- WAVEPACKET13: a packet index byte, then offset, size, return point and x, y, z ----

static void start_wave_v1(WavePacketV1& s, const unsigned char* item)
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
    // Skips the index byte, which is coded without reference to the last point's index.
    std::memcpy(s.last, item + 1, 28);
}

static void read_wave_v1(ArithDecoder& d, WavePacketV1& s, unsigned char* item)
{
    item[0] = uint8_t(decode_symbol(d, s.packet_index));
    unsigned char* packet = item + 1;
    const unsigned char* last = s.last;
    // How the last offset was coded selects the model for this one, so a steady pattern becomes
    // cheap to code.
    s.last_offset_symbol = decode_symbol(d, s.offset_diff[s.last_offset_symbol & 3]);
    uint64_t offset;
    if (s.last_offset_symbol == 0) {
        offset = le_u64(last);
    } else if (s.last_offset_symbol == 1) {
        // The packet follows directly after the last one: offset 1000 with size 256 gives 1256.
        // This needs the last point's size, so s.last is not replaced until the whole packet is
        // decoded.
        offset = le_u64(last) + le_u32(last + 8);
    } else if (s.last_offset_symbol == 2) {
        // The difference is itself predicted from the last one coded this way; the other three
        // cases leave it alone.
        s.last_diff_32 = decompress_integer(d, s.offset, s.last_diff_32);
        offset = le_u64(last) + uint64_t(int64_t(s.last_diff_32));
    } else {
        offset = read_int64(d);
    }
    put_u64(packet, offset);
    put_u32(packet + 8, uint32_t(decompress_integer(d, s.packet_size, le_i32(last + 8))));
    put_u32(packet + 12, uint32_t(decompress_integer(d, s.return_point, le_i32(last + 12))));
    // The three values are handled as 32-bit integers whatever they represent, each in its own
    // context of the shared decompressor.
    for (uint32_t c = 0; c < 3; ++c)
        put_u32(packet + 16 + 4 * c,
                uint32_t(decompress_integer(d, s.xyz, le_i32(last + 16 + 4 * c), c)));
    std::memcpy(s.last, packet, 28);
}

// ---- the stream ----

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

// Zero means that no single size applies, either because the item is extra bytes of any length or
// because the type is not known here. Callers have to tell the two apart.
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

bool pointwise_items_supported(const LazItem* items, int item_count, std::string& error)
{
    for (int i = 0; i < item_count; ++i) {
        const LazItem& item = items[i];
        size_t fixed = fixed_item_size(item.type);
        // Extra bytes have to be named separately because their fixed size is 0, just like that of
        // an unknown type.
        bool known = item.type == laz_byte || fixed != 0;
        if (!known) {
            error = "item " + std::to_string(i + 1) + " has type " + std::to_string(item.type) +
                    ", which a pointwise LASzip stream does not hold";
            return false;
        }
        // The wave packet is the one item with no version 2 decoder.
        int highest = item.type == laz_wavepacket13 ? 1 : 2;
        if (item.version < 1 || item.version > highest) {
            error = std::string("the ") + item_name(item.type) + " item has version " +
                    std::to_string(item.version) + " (korvan-cloud reads 1" +
                    (highest == 2 ? " and 2)" : ")");
            return false;
        }
        // The decoders copy fixed numbers of bytes, such as 20 for POINT10, without looking at
        // item.size. A different size would make them run into the neighboring items.
        if ((fixed && item.size != fixed) || item.size == 0) {
            error = std::string("the ") + item_name(item.type) + " item is said to be " +
                    std::to_string(item.size) + " bytes long";
            return false;
        }
    }
    return true;
}

// Relies on items that pointwise_items_supported has accepted and whose sizes add up to
// record_length. The caller owns the result and releases it with close_pointwise_stream. No chunk
// can be decoded before start_pointwise_chunk has set the models up.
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
        item.at = at;
        item.size = items[i].size;
        // Items lie back to back in the record: POINT10, GPSTIME11 and RGB12 start at 0, 20 and 28
        // and end at 34.
        at += item.size;
        bool v1 = item.version == 1;
        switch (item.type) {
        case laz_point10:
            if (v1) {
                item.point10_v1 = std::make_unique<Point10V1>();
                Point10V1& p = *item.point10_v1;
                // Widths and context counts are fixed once here and kept for the stream's life;
                // the start functions reset the adaptive state for each chunk. The counts have to
                // agree with the context caps in the read functions.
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
                init_integer_decompressor(item.gps_v2->ic, 32, 9);
            }
            break;
        case laz_rgb12:
            if (v1) {
                item.rgb_v1 = std::make_unique<Rgb12V1>();
                init_integer_decompressor(item.rgb_v1->ic, 8, 6);
            } else {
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
                init_integer_decompressor(item.bytes_v1->ic, 8, uint32_t(item.size));
            } else {
                item.bytes_v2 = std::make_unique<BytesV2>();
            }
            break;
        }
        // Moved because the unique_ptr members cannot be copied.
        s->items.push_back(std::move(item));
    }
    return s;
}

// A null stream is accepted, since delete does nothing with it.
void close_pointwise_stream(PointwiseStream* stream)
{
    delete stream;
}

bool start_pointwise_chunk(PointwiseStream& s, const unsigned char* data, size_t size,
                           unsigned char* first_record, uint64_t& error_at, std::string& error)
{
    // Clears what a failed chunk left behind, so one stream can go on to decode the next chunk.
    s.corrupt = false;
    s.raw_size = s.record_length;
    if (size < s.record_length) {
        error_at = size;
        error = "the chunk ends inside its first point";
        return false;
    }
    std::memcpy(first_record, data, s.record_length);
    std::memcpy(s.previous.data(), data, s.record_length);
    // Each item takes its own part of the raw point as the reference for its first prediction.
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

bool next_pointwise_records(PointwiseStream& s, uint32_t count, unsigned char* records,
                            uint64_t& error_at, std::string& error)
{
    ArithDecoder& d = s.decoder;
    for (uint32_t n = 0; n < count; ++n) {
        // Widened to size_t before multiplying, so that a large count does not overflow 32 bits.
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
                    // The remaining items of this point are still decoded; the flag is looked at
                    // once the record is finished.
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
        // Checked after each point, so on failure the records before this one are complete, while
        // this one is filled with unusable values. Running out of data takes precedence over the
        // corrupt flag in the message.
        if (d.overrun || s.corrupt) {
            // The decoder counts from the start of the coded bytes, so the raw first point is
            // added: position 100 after a 34-byte record is reported as 134.
            error_at = s.raw_size + (d.overrun ? d.size : d.at);
            error = d.overrun ? "the compressed points end early (the chunk's data runs out)"
                              : "the compressed points are corrupt";
            return false;
        }
    }
    return true;
}

// Depends on arith_start having counted the decoder's first bytes, even for a chunk of one point.
size_t pointwise_bytes_used(const PointwiseStream& s)
{
    return s.raw_size + s.decoder.at;
}

// Decodes a whole chunk in one call with a stream of its own. count includes the raw first point,
// and records needs room for count records. On failure decoded and used remain 0, even though some
// records may have been written.
bool decode_pointwise_chunk(const unsigned char* data, size_t size, const LazItem* items,
                            int item_count, uint32_t count, unsigned char* records,
                            size_t record_length, uint32_t& decoded, size_t& used,
                            uint64_t& error_at, std::string& error)
{
    decoded = 0;
    used = 0;
    // An empty chunk succeeds without touching data, which would otherwise have to hold at least
    // one raw point.
    if (count == 0)
        return true;
    std::unique_ptr<PointwiseStream> s(open_pointwise_stream(items, item_count, record_length));
    if (!start_pointwise_chunk(*s, data, size, records, error_at, error))
        return false;
    // The first record is already in place, so one point fewer is decoded, starting one record
    // further on.
    if (!next_pointwise_records(*s, count - 1, records + record_length, error_at, error))
        return false;
    decoded = count;
    used = pointwise_bytes_used(*s);
    return true;
}
