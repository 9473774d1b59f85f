// fuzz/fuzz_e57.cpp: feeds arbitrary bytes to the E57 reader (pages, XML, packets, bitstreams).
// Every whole page gets its checksum written first, so that mutations reach past the page
// check; the import target feeds the same seeds with their checksums as they come.
#include <vector>

#include "cloudio/e57/crc32c.h"
#include "cloudio/e57/e57_reader.h"
#include "fuzz/scan_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> sealed(data, data + size);
    for (size_t at = 0; at + 1024 <= size; at += 1024) {
        uint32_t c = crc32c(sealed.data() + at, 1020);
        for (size_t i = 0; i < 4; ++i)
            sealed[at + 1020 + i] = uint8_t(c >> (24 - 8 * i));
    }
    return run_scan_reader(read_e57, sealed.data(), sealed.size());
}
