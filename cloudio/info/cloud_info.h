// cloudio/info/cloud_info.h: describing a cloud file and whether the show can use it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cloudio/info/info_codes.h"

// Prints the point count, the offset, the bounds, the colour range and the verdict to out;
// reading problems go to errors. Returns one of the codes of info_codes.h.
int describe_cloud_file(const std::string& path, std::FILE* out, std::FILE* errors);

// Describes a cloud file (a name ending in .bin, or content that is no scan format) or a scan.
int describe_any_file(const std::string& path, std::FILE* out, std::FILE* errors);

// Describes each file in turn; with more than one, then the bounds of all the scans among them
// together. Returns the worst of the codes.
int describe_files(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors);
