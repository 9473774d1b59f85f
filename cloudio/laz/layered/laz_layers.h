// cloudio/laz/layered/laz_layers.h: one layer of a layered LAZ chunk: its bytes and where they sit in the
// chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cloudio/core/little_endian.h"
#include "cloudio/laz/coding/laz_arith.h"
#include "cloudio/laz/coding/laz_bytes.h"

struct LazLayer {
    const unsigned char* data = nullptr;
    uint32_t size = 0;   // 0: the field did not change within the chunk, nothing to decode
    uint64_t at = 0;     // offset of the first byte in the chunk
};

// Starts decoder on the layer's bytes; false (decoder untouched) for an empty layer.
inline bool start_layer(ArithDecoder& decoder, const LazLayer& layer)
{
    if (layer.size == 0)
        return false;
    arith_start(decoder, layer.data, layer.size);
    return true;
}
