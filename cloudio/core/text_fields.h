// cloudio/core/text_fields.h: splitting text lines into fields and reading numbers from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The non-empty runs of a line between any of the separator characters.
std::vector<std::string> split_fields(const std::string& line, const char* separators);

// A whole field as a decimal number (a leading + is allowed); false for anything else.
bool parse_number(const std::string& field, double& value);

// A whole field as an unsigned decimal integer; false for anything else.
bool parse_count(const std::string& field, uint64_t& value);
