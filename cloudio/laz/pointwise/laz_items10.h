// cloudio/laz/pointwise/laz_items10.h: the state of each pointwise LASzip item (POINT10, GPSTIME11, RGB12, BYTE
// in versions 1 and 2, WAVEPACKET13 in version 1) and its steps: start from the chunk's first
// point, stored raw, then read each next point's item from the arithmetic-coded stream.
#pragma once

#include <cstdint>
#include <vector>

#include "cloudio/core/little_endian.h"
#include "cloudio/laz/coding/laz_arith.h"
#include "cloudio/laz/coding/laz_bytes.h"
#include "cloudio/laz/coding/laz_median.h"

inline int32_t wrap_add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t wrap_mul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

// 256 models of 256 symbols, one per previous value of a byte, made when first needed.
struct ByteContexts {
    SymbolModel models[256];
    bool ready[256] = {};
};

inline SymbolModel& context_for(ByteContexts& c, uint8_t previous)
{
    if (!c.ready[previous]) {
        init_symbol_model(c.models[previous], 256);
        c.ready[previous] = true;
    }
    return c.models[previous];
}

struct Point10V1 {
    IntegerDecompressor dx, dy, z, intensity, scan_angle, source;
    SymbolModel changed;
    ByteContexts flags, classification, user_data;
    int32_t last_x_diff[3], last_y_diff[3];
    int last_incr;
    unsigned char last[20];
};

struct Point10V2 {
    SymbolModel changed;
    IntegerDecompressor intensity, source, dx, dy, z;
    SymbolModel scan_angle[2];
    ByteContexts flags, classification, user_data;
    Median5 x_median[16], y_median[16];
    uint16_t last_intensity[16];
    int32_t last_height[8];
    unsigned char last[20];
};

struct GpsTimeV1 {
    SymbolModel multi, zero_diff;
    IntegerDecompressor ic;
    int32_t last_diff;
    int extreme;
    int64_t last;
};

struct GpsTimeV2 {
    SymbolModel multi, zero_diff;
    IntegerDecompressor ic;
    int32_t last_diff[4];
    int extreme[4];
    int64_t times[4];
    unsigned last, next;
};

struct Rgb12V1 {
    SymbolModel used;
    IntegerDecompressor ic;
    uint16_t last[3];
};

struct Rgb12V2 {
    SymbolModel used;
    SymbolModel diff[6];
    uint16_t last[3];
};

struct BytesV1 {
    IntegerDecompressor ic;
    std::vector<unsigned char> last;
};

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
    unsigned char last[28];
};

// start_*: the chunk's first point, stored raw; read_*: the next point's item into item.
void start_point10_v1(Point10V1& s, const unsigned char* item);
void read_point10_v1(ArithDecoder& d, Point10V1& s, unsigned char* item);
void start_point10_v2(Point10V2& s, const unsigned char* item);
void read_point10_v2(ArithDecoder& d, Point10V2& s, unsigned char* item);
void start_gps_v1(GpsTimeV1& s, const unsigned char* item);
void read_gps_v1(ArithDecoder& d, GpsTimeV1& s, unsigned char* item);
void start_gps_v2(GpsTimeV2& s, const unsigned char* item);
// False when the stream switches time sequences more often than a writer does (corrupt).
bool read_gps_v2(ArithDecoder& d, GpsTimeV2& s, unsigned char* item);
void start_rgb_v1(Rgb12V1& s, const unsigned char* item);
void read_rgb_v1(ArithDecoder& d, Rgb12V1& s, unsigned char* item);
void start_rgb_v2(Rgb12V2& s, const unsigned char* item);
void read_rgb_v2(ArithDecoder& d, Rgb12V2& s, unsigned char* item);
void start_bytes_v1(BytesV1& s, const unsigned char* item, size_t size);
void read_bytes_v1(ArithDecoder& d, BytesV1& s, unsigned char* item);
void start_bytes_v2(BytesV2& s, const unsigned char* item, size_t size);
void read_bytes_v2(ArithDecoder& d, BytesV2& s, unsigned char* item);
void start_wave_v1(WavePacketV1& s, const unsigned char* item);
void read_wave_v1(ArithDecoder& d, WavePacketV1& s, unsigned char* item);
