// cloudio/laz/coding/laz_arith.cpp: the model updates and set-up of the LASzip arithmetic decoder (the hot
// decoding steps are inline in laz_arith.h).
#include "cloudio/laz/coding/laz_arith.h"

// Sets up and refreshes the adaptive probabilities that the decoder reads: bit models for two
// outcomes, symbol models for more, and the integer decompressor built from both. Each model
// counts what it has seen and recomputes its probabilities only when its cycle runs out, with
// cycles growing by about a quarter up to a cap. The arithmetic has to match the encoder's to the
// last bit, rounding included, or all later decoding goes astray. An integer decompressor is
// initialised once, reset to start afresh, and its correctors are set up one at a time by
// start_corrector.
void init_bit_model(BitModel& m)
{
    m.bit_0_count = 1;
    m.bit_count = 2;
    m.bit_0_prob = 1u << (bit_model_shift - 1);
    m.update_cycle = m.bits_until_update = 4;
}

void update_bit_model(BitModel& m)
{
    if ((m.bit_count += m.update_cycle) > bit_model_max_count) {
        // Halving lets old bits fade. Rounding up keeps the zero count above 0, and the bump keeps
        // it below the total: 9 of 10 becomes 5 of 5, then 5 of 6, so a one bit stays possible.
        m.bit_count = (m.bit_count + 1) >> 1;
        m.bit_0_count = (m.bit_0_count + 1) >> 1;
        if (m.bit_0_count == m.bit_count)
            ++m.bit_count;
    }
    uint32_t scale = 0x80000000u / m.bit_count;
    m.bit_0_prob = (m.bit_0_count * scale) >> (31 - bit_model_shift);
    // The cycle grows 4, 5, 6, 7, 8, 10, 12 and so on, until it is held at 64.
    m.update_cycle = (5 * m.update_cycle) >> 2;
    if (m.update_cycle > 64)
        m.update_cycle = 64;
    m.bits_until_update = m.update_cycle;
}

void init_symbol_model(SymbolModel& m, uint32_t symbols)
{
    if (symbols < 2)
        symbols = 2;
    if (symbols > symbol_model_max_symbols)
        symbols = symbol_model_max_symbols;
    m.symbols = symbols;
    m.last_symbol = symbols - 1;
    if (symbols > 16) {
        // Four table entries a symbol or so: the search after the look-up is then mostly one
        // or two steps (the symbol found is the same for any table size).
        uint32_t table_bits = 3;
        // Ends at the first power of two that holds all symbols, but at least 32: 17 symbols give
        // 32 entries, 256 give 256.
        while (symbols > (1u << (table_bits + 2)))
            ++table_bits;
        table_bits += 2;
        m.table_size = 1u << table_bits;
        m.table_shift = symbol_model_shift - table_bits;
        // The fill in update_symbol_model writes up to index table_size + 1, hence two extra
        // entries.
        m.decoder_table.assign(m.table_size + 2, 0);
    } else {
        m.table_size = m.table_shift = 0;
        m.decoder_table.clear();
    }
    m.distribution.assign(symbols, 0);
    m.symbol_count.assign(symbols, 1);
    m.total_count = 0;
    // Makes the update add exactly the sum of the initial ones to the total. The real first cycle
    // is set after it and is shorter: 131 for 256 symbols.
    m.update_cycle = symbols;
    update_symbol_model(m);
    m.symbols_until_update = m.update_cycle = (symbols + 6) >> 1;
}

void update_symbol_model(SymbolModel& m)
{
    uint32_t* count = m.symbol_count.data();
    uint32_t* distribution = m.distribution.data();
    if ((m.total_count += m.update_cycle) > symbol_model_max_count) {
        m.total_count = 0;
        // Rounding up keeps each count at 1 or more, so no symbol becomes impossible; the total is
        // summed anew to match.
        for (uint32_t n = 0; n < m.symbols; ++n)
            m.total_count += (count[n] = (count[n] + 1) >> 1);
    }
    uint32_t sum = 0, s = 0;
    uint32_t scale = 0x80000000u / m.total_count;
    if (m.table_size == 0) {
        for (uint32_t k = 0; k < m.symbols; ++k) {
            distribution[k] = (scale * sum) >> (31 - symbol_model_shift);
            sum += count[k];
        }
    } else {
        uint32_t* table = m.decoder_table.data();
        for (uint32_t k = 0; k < m.symbols; ++k) {
            // Each entry is the share of all symbols before k, so the first is 0. Four equal
            // counts give 0, 1/4, 1/2 and 3/4 of the full scale.
            distribution[k] = (scale * sum) >> (31 - symbol_model_shift);
            sum += count[k];
            uint32_t w = distribution[k] >> m.table_shift;
            // Entries up to this symbol's start get the symbol before it, a lower bound for the
            // search. For k = 0 both sides are 0, so k - 1 never wraps.
            while (s < w)
                table[++s] = k - 1;
        }
        table[0] = 0;
        while (s <= m.table_size)
            table[++s] = m.symbols - 1;
    }
    m.update_cycle = (5 * m.update_cycle) >> 2;
    uint32_t max_cycle = (m.symbols + 6) << 3;
    if (m.update_cycle > max_cycle)
        m.update_cycle = max_cycle;
    m.symbols_until_update = m.update_cycle;
}

void init_integer_decompressor(IntegerDecompressor& ic, uint32_t bits, uint32_t contexts,
                               uint32_t bits_high, uint32_t range)
{
    ic.bits = bits;
    ic.contexts = contexts ? contexts : 1;
    ic.bits_high = bits_high;
    if (range) {
        ic.corr_bits = 0;
        ic.corr_range = range;
        while (range) {
            range >>= 1;
            ++ic.corr_bits;
        }
        // A power of two needs one bit less than the loop counted: 256 gives 9, then 8. A range of
        // 200 keeps 8 bits and corrections from -100 to 99.
        if (ic.corr_range == (1u << (ic.corr_bits - 1)))
            --ic.corr_bits;
        ic.corr_min = -int32_t(ic.corr_range / 2);
        ic.corr_max = int32_t(uint32_t(ic.corr_min) + ic.corr_range - 1);
    } else if (bits && bits < 32) {
        ic.corr_bits = bits;
        ic.corr_range = 1u << bits;
        ic.corr_min = -int32_t(ic.corr_range / 2);
        ic.corr_max = int32_t(uint32_t(ic.corr_min) + ic.corr_range - 1);
    } else {
        ic.corr_bits = 32;
        ic.corr_range = 0;
        ic.corr_min = INT32_MIN;
        ic.corr_max = INT32_MAX;
    }
    ic.bit_models.resize(ic.contexts);
    ic.correctors.resize(ic.corr_bits + 1);
    reset_integer_decompressor(ic);
}

// Correctors keep their old contents here; clearing the mask marks them all as not started.
void reset_integer_decompressor(IntegerDecompressor& ic)
{
    ic.k = 0;
    for (SymbolModel& m : ic.bit_models)
        init_symbol_model(m, ic.corr_bits + 1);
    init_bit_model(ic.corrector_0);
    ic.correctors_started = 0;
}

void start_corrector(IntegerDecompressor& ic, uint32_t k)
{
    // The symbol count stops growing at bits_high: with 8, k = 5 gives 32 symbols and k = 12 gives
    // 256. The mask is 64 bits wide because k can reach 32.
    init_symbol_model(ic.correctors[k], 1u << (k <= ic.bits_high ? k : ic.bits_high));
    ic.correctors_started |= uint64_t(1) << k;
}
