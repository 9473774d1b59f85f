// fuzz/fuzz_pts.cpp: feeds arbitrary bytes to the PTS reader.
#include "cloudio/formats/pts_reader.h"
#include "fuzz/scan_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return run_scan_reader(read_pts, data, size);
}
