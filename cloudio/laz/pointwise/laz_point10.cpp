// cloudio/laz/pointwise/laz_point10.cpp: LASzip's POINT10 item (x, y, z, intensity, return and flag bits,
// class, scan angle, user data, point source), versions 1 and 2.
#include <cstring>

#include "cloudio/laz/pointwise/laz_items10.h"
#include "cloudio/core/little_endian.h"

// Context tables of the POINT10 version 2 item, indexed by the number of returns and the return
// number (files that number them oddly get contexts of their own).
static const uint8_t return_map[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},   {14, 0, 1, 3, 6, 10, 10, 9},
    {13, 1, 2, 4, 7, 11, 11, 10},     {12, 3, 4, 5, 8, 12, 12, 11},
    {11, 6, 7, 8, 9, 13, 13, 12},     {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14},  {8, 9, 10, 11, 12, 13, 14, 15},
};
// Each entry is the distance between the number of returns (row) and the return number (column): 3
// returns and return 1 give 2, the last return gives 0. It selects one of the eight remembered
// heights.
static const uint8_t return_level[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5},
    {3, 2, 1, 0, 1, 2, 3, 4}, {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2},
    {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0},
};

// Clearing the flags is enough: context_for sets a model up again when it is next needed, which
// spares a chunk start from initialising 256 models per field.
static void reset_contexts(ByteContexts& c)
{
    std::memset(c.ready, 0, sizeof c.ready);
}

void start_point10_v1(Point10V1& s, const unsigned char* item)
{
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

// The middle of three values by comparisons alone: 5, 1, 3 gives 3. As a prediction it is not
// thrown off by a single outlying step.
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

// x and y are predicted as steps, from the median of the last three; z is predicted from the last
// z itself. The remaining fields are read only where the changed symbol has their bit set.
void read_point10_v1(ArithDecoder& d, Point10V1& s, unsigned char* item)
{
    int32_t median_x = median3(s.last_x_diff);
    int32_t median_y = median3(s.last_y_diff);
    // Starting from a copy of the last point lets fields whose bit is clear keep their value.
    std::memcpy(item, s.last, 20);
    int32_t x_diff = decompress_integer(d, s.dx, median_x);
    store_u32(item, uint32_t(wrap_add(le_i32(item), x_diff)));
    // The k that x leaves behind picks the context for y, so x has to be decoded first. The cap of
    // 19 matches the 20 contexts set up for y and z.
    uint32_t k = s.dx.k;
    int32_t y_diff = decompress_integer(d, s.dy, median_y, k < 19 ? k : 19);
    store_u32(item + 4, uint32_t(wrap_add(le_i32(item + 4), y_diff)));
    // z uses the mean of both, rounded down: 10 and 7 give context 8.
    k = (k + s.dy.k) / 2;
    store_u32(item + 8, uint32_t(decompress_integer(d, s.z, le_i32(s.last + 8), k < 19 ? k : 19)));
    uint32_t changed = decode_symbol(d, s.changed);
    if (changed) {
        if (changed & 32)
            store_u16(item + 12, uint32_t(decompress_integer(d, s.intensity, le_u16(s.last + 12))));
        if (changed & 16)
            item[14] = uint8_t(decode_symbol(d, context_for(s.flags, s.last[14])));
        if (changed & 8)
            item[15] = uint8_t(decode_symbol(d, context_for(s.classification, s.last[15])));
        // The comparison yields context 0 or 1, the two that the scan angle has.
        if (changed & 4)
            item[16] = uint8_t(decompress_integer(d, s.scan_angle, s.last[16], k < 3));
        if (changed & 2)
            item[17] = uint8_t(decode_symbol(d, context_for(s.user_data, s.last[17])));
        if (changed & 1)
            store_u16(item + 18, uint32_t(decompress_integer(d, s.source, le_u16(s.last + 18))));
    }
    // The three steps form a ring, and last_incr is the oldest entry, the one to replace.
    s.last_x_diff[s.last_incr] = x_diff;
    s.last_y_diff[s.last_incr] = y_diff;
    if (++s.last_incr > 2)
        s.last_incr = 0;
    std::memcpy(s.last, item, 20);
}

void start_point10_v2(Point10V2& s, const unsigned char* item)
{
    for (int i = 0; i < 16; ++i) {
        s.x_median[i] = Median5{};
        s.y_median[i] = Median5{};
        s.last_intensity[i] = 0;
        // i / 2 covers the eight heights, setting each of them twice.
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
    // The first point's intensity does not seed the predictions. The values per context start at
    // 0, and so do these bytes, which a following point with a changed symbol of 0 repeats.
    s.last[12] = s.last[13] = 0;
}

// Works in place on s.last and copies the result out at the end. The flags byte comes first,
// because the contexts of the intensity and the coordinates depend on it.
void read_point10_v2(ArithDecoder& d, Point10V2& s, unsigned char* item)
{
    unsigned char* last = s.last;
    uint32_t changed = decode_symbol(d, s.changed);
    uint32_t r, n, m, l;
    if (changed) {
        if (changed & 32)
            last[14] = uint8_t(decode_symbol(d, context_for(s.flags, last[14])));
        // Bits 0 to 2 are the return number and bits 3 to 5 the number of returns. A byte of 17
        // gives r = 1 and n = 2, hence m = 1 and l = 1.
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = return_map[n][r];
        l = return_level[n][r];
        if (changed & 16) {
            uint16_t intensity = uint16_t(
                decompress_integer(d, s.intensity, s.last_intensity[m], m < 3 ? m : 3));
            s.last_intensity[m] = intensity;
            store_u16(last + 12, intensity);
        } else {
            // A clear bit means the same intensity as the last point of context m, which need not
            // be the previous point.
            store_u16(last + 12, s.last_intensity[m]);
        }
        if (changed & 8)
            last[15] = uint8_t(decode_symbol(d, context_for(s.classification, last[15])));
        if (changed & 4) {
            // Bit 6, the scan direction flag, picks the model, so the two directions keep separate
            // statistics.
            int32_t v = int32_t(decode_symbol(d, s.scan_angle[(last[14] >> 6) & 1]));
            last[16] = fold_byte(v + last[16]);
        }
        if (changed & 2)
            last[17] = uint8_t(decode_symbol(d, context_for(s.user_data, last[17])));
        if (changed & 1)
            store_u16(last + 18, uint32_t(decompress_integer(d, s.source, le_u16(last + 18))));
    } else {
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = return_map[n][r];
        l = return_level[n][r];
    }
    uint32_t single = n == 1;
    // The median comes from steps of points with the same m, and the step just decoded is added to
    // them for the next such point.
    int32_t diff = decompress_integer(d, s.dx, median5(s.x_median[m]), single);
    store_u32(last, uint32_t(wrap_add(le_i32(last), diff)));
    add_median5(s.x_median[m], diff);
    uint32_t k = s.dx.k;
    // The context is an even number, plus 1 for single returns: k = 7 gives 6 or 7, and k = 20 or
    // more gives 20 or 21. This uses up the 22 contexts of dy; z with its cap of 18 uses 20.
    diff = decompress_integer(d, s.dy, median5(s.y_median[m]),
                              single + (k < 20 ? (k & ~1u) : 20));
    store_u32(last + 4, uint32_t(wrap_add(le_i32(last + 4), diff)));
    add_median5(s.y_median[m], diff);
    k = (s.dx.k + s.dy.k) / 2;
    // Predicted from the last height at the same return level, so ground and canopy returns, for
    // instance, do not disturb each other.
    int32_t z = decompress_integer(d, s.z, s.last_height[l], single + (k < 18 ? (k & ~1u) : 18));
    store_u32(last + 8, uint32_t(z));
    s.last_height[l] = z;
    std::memcpy(item, last, 20);
}
