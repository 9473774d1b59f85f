// fuzz/scan_reader_input.h: runs one scan reader on a fuzzer's bytes, reading every point field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudio/core/byte_reader.h"

using ScanReader = bool (*)(ByteReader& reader, const std::string& name,
                            const ImportCallbacks& callbacks, ImportSummary& summary,
                            std::string& error);

inline void touch_point(const ImportedPoint& point, void* context)
{
    // Reads every field, so a point built from bytes that were never read shows up.
    double* sum = static_cast<double*>(context);
    *sum += point.x + point.y + point.z + point.red + point.green + point.blue;
}

inline int run_scan_reader(ScanReader read, const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    double sum = 0;
    ImportCallbacks callbacks{touch_point, nullptr, &sum};
    ByteReader reader;
    start_reader(reader, file, callbacks);
    ImportSummary summary;
    std::string error;
    read(reader, "fuzz input", callbacks, summary, error);
    std::fclose(file);
    return 0;
}
