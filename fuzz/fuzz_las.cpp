// fuzz/fuzz_las.cpp: feeds arbitrary bytes to the LAS reader (LAZ refusal included).
#include "cloudio/formats/las_reader.h"
#include "fuzz/scan_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return run_scan_reader(read_las, data, size);
}
