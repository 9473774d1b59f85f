// fuzz/fuzz_laz_layered.cpp: feeds arbitrary bytes to the layered LAZ chunk decoder as one chunk.
// The first byte picks the item list (point formats 6 to 10, item versions 3 and 4) and whether
// the fields a point reader never uses are left out; the rest is the chunk. Seeded from the
// chunks of a real COPC file.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudio/laz/layered/laz_layered.h"

struct ItemList {
    LazItem items[4];
    int count;
};

static const ItemList item_lists[] = {
    {{{laz_point14, 30, 3}}, 1},
    {{{laz_point14, 30, 3}, {laz_rgb14, 6, 3}}, 2},
    {{{laz_point14, 30, 3}, {laz_rgbnir14, 8, 3}, {laz_byte14, 3, 3}}, 3},
    {{{laz_point14, 30, 4}, {laz_rgb14, 6, 4}}, 2},
    {{{laz_point14, 30, 4}, {laz_rgbnir14, 8, 4}, {laz_byte14, 2, 4}}, 3},
    {{{laz_point14, 30, 3}, {laz_wavepacket14, 29, 3}}, 2},
    {{{laz_point14, 30, 4}, {laz_rgbnir14, 8, 4}, {laz_wavepacket14, 29, 4}, {laz_byte14, 1, 4}}, 4},
    {{{laz_point14, 30, 4}}, 1},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const ItemList& list = item_lists[data[0] & 7];
    uint32_t skipped = (data[0] & 0x80) ? layered_fields_unused_for_points : 0;
    size_t record_length = 0;
    for (int i = 0; i < list.count; ++i)
        record_length += list.items[i].size;
    const uint32_t room = 300;
    std::vector<unsigned char> records(room * record_length);
    uint32_t decoded = 0;
    uint64_t error_at = 0;
    std::string error;
    bool ok = decode_layered_chunk_skipping(data + 1, size - 1, list.items, list.count, room,
                                            records.data(), record_length, skipped, decoded,
                                            error_at, error);
    // Reads every byte the decoder says it wrote.
    unsigned sum = 0;
    if (ok && decoded <= room)
        for (size_t i = 0; i < decoded * record_length; ++i)
            sum += records[i];
    if ((ok && decoded > room) || (!ok && error_at > size))
        __builtin_trap();
    return int(sum & 0);
}
