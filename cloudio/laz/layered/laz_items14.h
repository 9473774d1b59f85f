// cloudio/laz/layered/laz_items14.h: the layered items that follow POINT14 in a record (RGB14, RGBNIR14,
// BYTE14 and WAVEPACKET14, versions 3 and 4), each with models per scanner channel.
#pragma once

#include <cstdint>
#include <vector>

#include "cloudio/laz/coding/laz_arith.h"
#include "cloudio/laz/layered/laz_layers.h"

// Version 3 of these items, on switching to a channel already seen in the chunk, predicts that
// one point from the channel it switched from (and stores the point there); version 4 predicts
// from the channel's own last point. Files hold either, so both are kept.

struct Rgb14Channel {
    bool used = false;
    uint16_t last[4] = {};   // red, green, blue, near infrared
    SymbolModel rgb_used, rgb_diff[6];
    SymbolModel nir_used, nir_diff[2];
};

struct Rgb14Decoder {
    Rgb14Channel channels[4];
    uint32_t current = 0;
    bool has_nir = false;
    bool version4 = false;
    ArithDecoder rgb, nir;
    bool rgb_changed = false, nir_changed = false;
};

// layers: one (RGB14) or two (RGBNIR14: RGB then NIR).
void start_rgb14(Rgb14Decoder& d, bool has_nir, bool version4, const unsigned char* first,
                 const LazLayer* layers, uint32_t channel);
void decode_rgb14(Rgb14Decoder& d, uint32_t channel, unsigned char* out);

struct Byte14Channel {
    bool used = false;
    std::vector<uint8_t> last;
    std::vector<SymbolModel> models;
};

struct Byte14Decoder {
    Byte14Channel channels[4];
    uint32_t current = 0;
    uint32_t count = 0;
    bool version4 = false;
    std::vector<ArithDecoder> layers;
    std::vector<uint8_t> changed;
};

// layers: one per byte.
void start_byte14(Byte14Decoder& d, uint32_t count, bool version4, const unsigned char* first,
                  const LazLayer* layers, uint32_t channel);
void decode_byte14(Byte14Decoder& d, uint32_t channel, unsigned char* out);

static const int wave14_size = 29;

struct Wave14Channel {
    bool used = false;
    unsigned char last[wave14_size] = {};
    SymbolModel packet_index, offset_kind[4];
    IntegerDecompressor offset_diff, packet_size, return_point, xyz;
    int32_t last_offset_diff = 0;
    uint32_t last_offset_kind = 0;
};

struct Wave14Decoder {
    Wave14Channel channels[4];
    uint32_t current = 0;
    bool version4 = false;
    ArithDecoder layer;
    bool changed = false;
};

void start_wave14(Wave14Decoder& d, bool version4, const unsigned char* first,
                  const LazLayer& layer, uint32_t channel);
void decode_wave14(Wave14Decoder& d, uint32_t channel, unsigned char* out);
