// cloudio/core/text_fields.cpp: field splitting and locale-independent number parsing.
#include "cloudio/core/text_fields.h"

#include <charconv>

std::vector<std::string> split_fields(const std::string& line, const char* separators)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t start = line.find_first_not_of(separators, at);
        if (start == std::string::npos)
            break;
        size_t end = line.find_first_of(separators, start);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

bool parse_number(const std::string& field, double& value)
{
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool parse_count(const std::string& field, uint64_t& value)
{
    const char* end = field.data() + field.size();
    auto result = std::from_chars(field.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}
