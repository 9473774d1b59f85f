// show/plan/show_json.h: a show file's JSON parsed within bounds, with where a fault lies.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// The most a show file may hold: its bytes, the nesting of its arrays and objects, the values
// in one array or object, its values in all, the bytes of one string.
constexpr size_t show_file_bytes = 16u << 20;
constexpr int show_file_depth = 16;
constexpr size_t show_file_container_values = 10000;
constexpr size_t show_file_values = 200000;
constexpr size_t show_file_string_bytes = 1000;

// Parses bytes into value. False with why ("line 3, column 7: ...") when they are not JSON,
// pass a bound above or give one field twice; nothing is thrown.
bool parse_show_json(const char* bytes, size_t size, nlohmann::json& value, std::string& why);
