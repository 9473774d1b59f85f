// fuzz/fuzz_cloud_import.cpp: feeds arbitrary bytes to the PLY and XYZ/CSV readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudio/cloud_import.h"

static void touch_point(const ImportedPoint& point, void* context)
{
    // Reads every field, so a point built from bytes that were never read shows up.
    double* sum = static_cast<double*>(context);
    *sum += point.x + point.y + point.z + point.red + point.green + point.blue;
}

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
