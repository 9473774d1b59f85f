// cloudio/laz/layered/laz_point14.h: LASzip's layered POINT14 item (versions 3 and 4): the 30 bytes of a point
// format 6 record in nine layers, with a set of models per scanner channel.
#pragma once

#include <cstdint>

#include "cloudio/laz/coding/laz_arith.h"
#include "cloudio/laz/layered/laz_layers.h"
#include "cloudio/laz/coding/laz_median.h"

static const int point14_size = 30;
static const int point14_layers = 9;
extern const char* const point14_layer_names[point14_layers];

// The fields of one point as the models see them.
struct Point14Fields {
    int32_t x = 0, y = 0, z = 0;
    uint16_t intensity = 0;
    uint8_t return_number = 0;       // 0 to 15
    uint8_t number_of_returns = 0;   // 0 to 15
    uint8_t flags = 0;               // edge of flight line << 5 | scan direction << 4 | class flags
    uint8_t channel = 0;             // scanner channel, 0 to 3
    uint8_t classification = 0;
    uint8_t user_data = 0;
    int16_t scan_angle = 0;
    uint16_t point_source = 0;
    uint64_t gps_time = 0;           // the double's bits
    bool gps_time_changed = false;   // whether this point's GPS time differed from the last
};

// Models and predictions of one scanner channel.
struct Point14Channel {
    bool used = false;
    Point14Fields last;
    SymbolModel changed_values[8];
    SymbolModel scanner_channel;
    SymbolModel return_number_same_time;
    SymbolModel number_of_returns[16];
    SymbolModel return_number[16];
    uint32_t number_of_returns_ready = 0, return_number_ready = 0;   // bit i: model i initialised
    IntegerDecompressor dx, dy, z, intensity, scan_angle, point_source, gps_time;
    Median5 x_median[12], y_median[12];
    int32_t last_z[8] = {};
    uint16_t last_intensity[8] = {};
    SymbolModel classification[64], flags[64], user_data[64];
    uint64_t classification_ready = 0, flags_ready = 0, user_data_ready = 0;
    SymbolModel gps_multiplier, gps_zero_diff;
    // Four GPS time sequences (interleaved flight lines): their last times and differences.
    uint32_t gps_last = 0, gps_next = 0;
    uint64_t gps_times[4] = {};
    int32_t gps_diffs[4] = {};
    int32_t gps_extremes[4] = {};
};

struct Point14Decoder {
    Point14Channel channels[4];
    uint32_t current = 0;
    ArithDecoder layers[point14_layers];
    bool changed[point14_layers] = {};
};

Point14Fields read_point14(const unsigned char* record);
void write_point14(const Point14Fields& p, unsigned char* record);

// Starts a chunk whose first (raw) point is first; layers are the chunk's nine POINT14 layers.
void start_point14(Point14Decoder& d, const unsigned char* first, const LazLayer* layers);
// Decodes the next point into record (30 bytes); d.current is then its scanner channel. False
// when the GPS time layer keeps switching sequences (corrupt data).
bool decode_point14(Point14Decoder& d, unsigned char* record);
