// web/module/cloud_maker.cpp: the default tower or city as a cloud file's bytes, made in the page.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/cloud_encoding.h"
#include "content/city_cloud.h"
#include "content/tower_cloud.h"

extern "C" {

// The cloud file korvan-assets writes as tower.bin (tower true) or tokyo.bin, in memory from
// malloc that the caller frees, its length in *size; null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE unsigned char* korvan_make_cloud(int tower, uint32_t* size)
{
    ByteBuffer bytes = encode_cloud(tower ? make_tower_cloud() : make_city_cloud());
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.data(), bytes.size());
    *size = uint32_t(bytes.size());
    return copy;
}

}  // extern "C"
