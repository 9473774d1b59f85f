// cloudio/core/text_fields.cpp: field splitting and locale-independent number parsing.
#include "cloudio/core/text_fields.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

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

#ifdef _LIBCPP_VERSION
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool spelled(const char* begin, const char* end, const char* word)
{
    for (; *word; ++begin, ++word)
        if (begin == end || (*begin | 0x20) != *word)
            return false;
    return begin == end;
}

// What from_chars takes as a number in its general format: an optional minus, digits with an
// optional point and exponent, or inf, infinity and nan in any case; no hexadecimal, no spaces.
static bool is_number_text(const char* begin, const char* end)
{
    if (begin != end && *begin == '-')
        ++begin;
    if (spelled(begin, end, "inf") || spelled(begin, end, "infinity") || spelled(begin, end, "nan"))
        return true;
    bool digits = false;
    while (begin != end && is_digit(*begin))
        digits = true, ++begin;
    if (begin != end && *begin == '.')
        for (++begin; begin != end && is_digit(*begin); ++begin)
            digits = true;
    if (!digits)
        return false;
    if (begin != end && (*begin == 'e' || *begin == 'E')) {
        ++begin;
        if (begin != end && (*begin == '+' || *begin == '-'))
            ++begin;
        if (begin == end || !is_digit(*begin))
            return false;
        while (begin != end && is_digit(*begin))
            ++begin;
    }
    return begin == end;
}

// The browser's C++ library has no from_chars for floating point: its strtod, on text checked
// to have from_chars' form, rounds the same (correctly), in the one locale a module has.
static std::from_chars_result parse_double(const char* begin, const char* end, double& value)
{
    if (!is_number_text(begin, end))
        return {begin, std::errc::invalid_argument};
    std::string text(begin, end);
    errno = 0;
    double parsed = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE)
        return {end, std::errc::result_out_of_range};
    value = parsed;
    return {end, std::errc()};
}
#else
static std::from_chars_result parse_double(const char* begin, const char* end, double& value)
{
    return std::from_chars(begin, end, value);
}
#endif

bool parse_number(const std::string& field, double& value)
{
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    auto result = parse_double(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool parse_count(const std::string& field, uint64_t& value)
{
    const char* end = field.data() + field.size();
    auto result = std::from_chars(field.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}
