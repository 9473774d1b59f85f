// fuzz/fuzz_laz.cpp: feeds arbitrary bytes to the LAZ decoder, every field of every record
// decoded (the point reader leaves some layers out), seeded from real LAZ files.
#include <cstdio>
#include <string>

#include "cloudio/laz/laz_reader.h"

static void touch_record(const unsigned char* record, size_t length, void* context)
{
    // Reads every byte, so a record built from bytes that were never written shows up.
    unsigned* sum = static_cast<unsigned*>(context);
    for (size_t i = 0; i < length; ++i)
        *sum += record[i];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    unsigned sum = 0;
    std::string error;
    read_laz_records(file, "fuzz input", touch_record, &sum, error);
    std::fclose(file);
    return 0;
}
