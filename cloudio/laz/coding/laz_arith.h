// cloudio/laz/coding/laz_arith.h: LASzip's arithmetic decoder, its adaptive bit and symbol models and its
// integer decompressor, over one bounds-checked byte range (past the end it reads zero bytes and
// sets overrun, never reading out of range).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ArithDecoder {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t at = 0;          // next byte to read
    uint32_t value = 0;
    uint32_t length = 0;
    bool overrun = false;   // a read went past size; the decoded values are no longer real
};

// The decoding steps run for every field of every point: always inlined.
#define LAZ_HOT [[gnu::always_inline]] inline

static const uint32_t arith_min_length = 0x01000000u;
static const uint32_t bit_model_shift = 13;
static const uint32_t bit_model_max_count = 1u << bit_model_shift;
static const uint32_t symbol_model_shift = 15;
static const uint32_t symbol_model_max_count = 1u << symbol_model_shift;
static const uint32_t symbol_model_max_symbols = 2048;

// Adaptive probability of a 0 bit.
struct BitModel {
    uint32_t bit_0_prob = 0;
    uint32_t bit_0_count = 0;
    uint32_t bit_count = 0;
    uint32_t update_cycle = 0;
    uint32_t bits_until_update = 0;
};

// Adaptive distribution over 2 to 2048 symbols; models of more than 16 symbols keep a table that
// narrows the search for a symbol.
struct SymbolModel {
    std::vector<uint32_t> distribution;
    std::vector<uint32_t> symbol_count;
    std::vector<uint32_t> decoder_table;
    uint32_t symbols = 0;
    uint32_t last_symbol = 0;
    uint32_t total_count = 0;
    uint32_t update_cycle = 0;
    uint32_t symbols_until_update = 0;
    uint32_t table_size = 0;
    uint32_t table_shift = 0;
};

void init_bit_model(BitModel& m);
void update_bit_model(BitModel& m);
// symbols is clamped to 2..2048.
void init_symbol_model(SymbolModel& m, uint32_t symbols);
void update_symbol_model(SymbolModel& m);

LAZ_HOT uint32_t arith_next_byte(ArithDecoder& d)
{
    if (d.at < d.size)
        return d.data[d.at++];
    d.overrun = true;
    return 0;
}

// Starts decoding data: reads the first 4 bytes.
inline void arith_start(ArithDecoder& d, const unsigned char* data, size_t size)
{
    d.data = data;
    d.size = size;
    d.at = 0;
    d.overrun = false;
    d.length = 0xFFFFFFFFu;
    d.value = arith_next_byte(d) << 24;
    d.value |= arith_next_byte(d) << 16;
    d.value |= arith_next_byte(d) << 8;
    d.value |= arith_next_byte(d);
}

LAZ_HOT void arith_renormalise(ArithDecoder& d)
{
    do {
        d.value = (d.value << 8) | arith_next_byte(d);
        d.length <<= 8;
    } while (d.length < arith_min_length);
}

LAZ_HOT uint32_t decode_bit(ArithDecoder& d, BitModel& m)
{
    uint32_t x = m.bit_0_prob * (d.length >> bit_model_shift);
    uint32_t bit = d.value >= x;
    if (bit == 0) {
        d.length = x;
        ++m.bit_0_count;
    } else {
        d.value -= x;
        d.length -= x;
    }
    if (d.length < arith_min_length)
        arith_renormalise(d);
    if (--m.bits_until_update == 0)
        update_bit_model(m);
    return bit;
}

LAZ_HOT uint32_t decode_symbol(ArithDecoder& d, SymbolModel& m)
{
    uint32_t symbol, x, y = d.length;
    const uint32_t* distribution = m.distribution.data();
    if (m.table_size) {
        d.length >>= symbol_model_shift;
        uint32_t dv = d.value / d.length;
        uint32_t t = dv >> m.table_shift;
        // A corrupt stream can put dv past the table's reach; the table's last entries cover it.
        if (t > m.table_size)
            t = m.table_size;
        symbol = m.decoder_table[t];
        uint32_t n = m.decoder_table[t + 1] + 1;
        while (n > symbol + 1) {
            uint32_t k = (symbol + n) >> 1;
            if (distribution[k] > dv)
                n = k;
            else
                symbol = k;
        }
        x = distribution[symbol] * d.length;
        if (symbol != m.last_symbol)
            y = distribution[symbol + 1] * d.length;
    } else {
        x = symbol = 0;
        d.length >>= symbol_model_shift;
        uint32_t n = m.symbols;
        uint32_t k = n >> 1;
        do {
            uint32_t z = d.length * distribution[k];
            if (z > d.value) {
                n = k;
                y = z;
            } else {
                symbol = k;
                x = z;
            }
        } while ((k = (symbol + n) >> 1) != symbol);
    }
    d.value -= x;
    d.length = y - x;
    if (d.length < arith_min_length)
        arith_renormalise(d);
    ++m.symbol_count[symbol];
    if (--m.symbols_until_update == 0)
        update_symbol_model(m);
    return symbol;
}

// bits raw bits, 1 to 32.
inline uint32_t read_bits(ArithDecoder& d, uint32_t bits)
{
    if (bits > 19) {
        d.length >>= 16;
        uint32_t low = d.value / d.length;
        d.value -= d.length * low;
        if (d.length < arith_min_length)
            arith_renormalise(d);
        return (read_bits(d, bits - 16) << 16) | (low & 0xFFFF);
    }
    d.length >>= bits;
    uint32_t value = d.value / d.length;
    d.value -= d.length * value;
    if (d.length < arith_min_length)
        arith_renormalise(d);
    return value;
}

inline uint8_t read_byte(ArithDecoder& d)
{
    return uint8_t(read_bits(d, 8));
}

inline uint16_t read_short(ArithDecoder& d)
{
    return uint16_t(read_bits(d, 16));
}

inline uint32_t read_int(ArithDecoder& d)
{
    uint32_t low = read_short(d);
    return uint32_t(read_short(d)) << 16 | low;
}

inline uint64_t read_int64(ArithDecoder& d)
{
    uint64_t low = read_int(d);
    return uint64_t(read_int(d)) << 32 | low;
}

// LASzip's IntegerCompressor, decompression side: a value is its prediction plus a corrector
// whose bit count k is coded first (in one of `contexts` models), then its bits.
struct IntegerDecompressor {
    uint32_t bits = 16;
    uint32_t contexts = 1;
    uint32_t bits_high = 8;
    uint32_t corr_bits = 0;
    uint32_t corr_range = 0;
    int32_t corr_min = 0;
    int32_t corr_max = 0;
    uint32_t k = 0;                       // the bit count of the last corrector
    std::vector<SymbolModel> bit_models;  // one per context: the corrector's bit count
    BitModel corrector_0;                 // the corrector when its bit count is 0
    std::vector<SymbolModel> correctors;  // [1..corr_bits]: the corrector's (high) bits
    // Bit k set: correctors[k] is started. Most chunks use a few bit counts of the 32, so a
    // model is put in its start state when it is first needed rather than at every reset.
    uint64_t correctors_started = 0;
};

void init_integer_decompressor(IntegerDecompressor& ic, uint32_t bits, uint32_t contexts = 1,
                               uint32_t bits_high = 8, uint32_t range = 0);
// Puts the models back to their start state (as at every chunk start).
void reset_integer_decompressor(IntegerDecompressor& ic);
// Puts correctors[k] in its start state (on its first use since the reset).
void start_corrector(IntegerDecompressor& ic, uint32_t k);

// The corrector of bit count k (1 to 31) from c, its k bits: the values k bits tell apart
// beside those of fewer bits, [-(2^k - 1), -2^(k-1)] and [2^(k-1) + 1, 2^k].
LAZ_HOT int32_t corrector_from_bits(uint32_t c, uint32_t k)
{
    uint32_t negative = ((c >> (k - 1)) & 1u) - 1u;   // all ones when the top bit is clear
    return int32_t(c + 1 - (negative & (1u << k)));
}

LAZ_HOT int32_t read_corrector(ArithDecoder& d, IntegerDecompressor& ic, SymbolModel& bit_model)
{
    uint32_t k = decode_symbol(d, bit_model);
    ic.k = k;
    if (k == 0)
        return int32_t(decode_bit(d, ic.corrector_0));
    if (k >= 32)
        return ic.corr_min;
    if (!(ic.correctors_started >> k & 1u))
        start_corrector(ic, k);
    uint32_t c = decode_symbol(d, ic.correctors[k]);
    if (k > ic.bits_high) {
        uint32_t low_bits = k - ic.bits_high;
        c = (c << low_bits) | read_bits(d, low_bits);
    }
    return corrector_from_bits(c, k);
}

LAZ_HOT int32_t decompress_integer(ArithDecoder& d, IntegerDecompressor& ic, int32_t pred,
                                  uint32_t context = 0)
{
    if (context >= ic.contexts)
        context = 0;
    int32_t real = int32_t(uint32_t(pred) + uint32_t(read_corrector(d, ic, ic.bit_models[context])));
    if (real < 0)
        real = int32_t(uint32_t(real) + ic.corr_range);
    else if (uint32_t(real) >= ic.corr_range)
        real = int32_t(uint32_t(real) - ic.corr_range);
    return real;
}
