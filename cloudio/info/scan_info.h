// cloudio/info/scan_info.h: describing a scan (LAS, E57, PLY, PCD, PTS, XYZ/CSV) without converting
// it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Prints the format, the point count (and, for E57, each scan), the bounds in double precision and the colour fields to
// out; problems go to errors. Returns the codes of info_codes.h: valid for a readable scan,
// invalid for bad input, unreadable when the file cannot be opened.
// bounds, when given, gets the bounds of the points (count 0 when there are none).
struct ScanBounds {
    uint64_t count = 0;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
};
int describe_scan_file(const std::string& path, std::FILE* out, std::FILE* errors,
                       ScanBounds* bounds = nullptr);

// Takes the bounds of `more` into `into`.
void join_bounds(ScanBounds& into, const ScanBounds& more);
