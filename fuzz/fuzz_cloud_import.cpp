// fuzz/fuzz_cloud_import.cpp: feeds arbitrary bytes to the format detection and whichever reader
// it picks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudio/cloud_import.h"
#include "fuzz/scan_reader_input.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    double sum = 0;
    ImportSummary summary;
    std::string error;
    import_points(file, "fuzz input", {touch_point, nullptr, &sum}, summary, error);
    std::fclose(file);
    return 0;
}
