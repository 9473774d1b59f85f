// cloudio/info/cloud_info.h: describing a cloud file and whether the show can use it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Exit codes of the description: the file is a valid cloud, is not one, or cannot be read.
constexpr int info_valid = 0;
constexpr int info_invalid = 1;
constexpr int info_unreadable = 2;

// Prints the point count, the offset, the bounds, the colour range and the verdict to out;
// reading problems go to errors. Returns one of the codes above.
int describe_cloud_file(const std::string& path, std::FILE* out, std::FILE* errors);

// Describes a cloud file (a name ending in .bin, or content that is no scan format) or a scan.
int describe_any_file(const std::string& path, std::FILE* out, std::FILE* errors);

// Describes each file in turn; with more than one, then the bounds of all the scans among them
// together. Returns the worst of the codes.
int describe_files(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors);
