// fuzz/fuzz_pcd.cpp: feeds arbitrary bytes to the PCD reader in its three encodings.
#include "cloudio/formats/pcd_reader.h"
#include "fuzz/scan_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return run_scan_reader(read_pcd, data, size);
}
