// show/plan/show_json.cpp: nlohmann/json's SAX parser feeding a tree of our own building, which
// stops at the first value past a bound and names the line and column it was read at.
#include "show/plan/show_json.h"

#include <cstdio>
#include <iterator>
#include <vector>

namespace {

using json = nlohmann::json;

// A pointer into the file that notes the farthest byte the parser has read.
struct CountingReader {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* at;
    const char** farthest;
    const char& operator*() const { return *at; }
    CountingReader& operator++()
    {
        ++at;
        if (at > *farthest)
            *farthest = at;
        return *this;
    }
    CountingReader operator++(int)
    {
        CountingReader before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingReader& other) const { return at == other.at; }
    bool operator!=(const CountingReader& other) const { return at != other.at; }
};

// "line L, column C" of the last of the first read bytes (both from 1, the column in bytes).
std::string place_of(const char* bytes, size_t read)
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < read; ++i) {
        if (bytes[i] == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    char text[64];
    std::snprintf(text, sizeof text, "line %zu, column %zu", line, column);
    return text;
}

// Bytes that are not printable ASCII written as <XX>, so that a message is one clean line; a
// text longer than a line (a string the parser read to its fault) cut short.
std::string printable(const std::string& text)
{
    constexpr size_t longest = 160;
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= longest) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

struct OpenValue {
    json* value;
    std::string key;  // the key of the member being read, in an object
    size_t count;
};

class TreeBuilder {
public:
    TreeBuilder(json& root, const char* bytes, const char** farthest)
        : root_(root), bytes_(bytes), farthest_(farthest) {}

    std::string why;

    bool null() { return add(json(nullptr)); }
    bool boolean(bool v) { return add(json(v)); }
    bool number_integer(json::number_integer_t v) { return add(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(json(v)); }
    bool string(json::string_t& v)
    {
        if (v.size() > show_file_string_bytes)
            return fail("a text longer than " + std::to_string(show_file_string_bytes) + " bytes");
        return add(json(std::move(v)));
    }
    bool binary(json::binary_t&) { return fail("binary data"); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& k)
    {
        if (k.size() > show_file_string_bytes)
            return fail("a field name longer than " + std::to_string(show_file_string_bytes) +
                        " bytes");
        if (open_.back().value->contains(k))
            return fail("the field \"" + k + "\" given twice in " + path());
        open_.back().key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e)
    {
        // A number too large for a double.
        if (e.id == 406)
            return fail(printable(token) + " is not a finite number");
        // The library's text reads "[json.exception.parse_error.101] parse error at line 1,
        // column 2: syntax error ..."; its place is given here in our own words.
        std::string text = e.what();
        size_t colon = text.find(": ", text.find("column"));
        text = colon == std::string::npos ? text : text.substr(colon + 2);
        return fail("not JSON: " + printable(text));
    }

private:
    json& root_;
    const char* bytes_;
    const char** farthest_;
    std::vector<OpenValue> open_;
    size_t values_ = 0;

    bool fail(const std::string& what)
    {
        if (why.empty())
            why = place_of(bytes_, size_t(*farthest_ - bytes_)) + ": " + what;
        return false;
    }

    std::string path() const
    {
        std::string text;
        for (size_t i = 0; i < open_.size(); ++i) {
            if (i == 0)
                continue;
            const OpenValue& outer = open_[i - 1];
            if (outer.value->is_array())
                text += "[" + std::to_string(outer.count) + "]";
            else
                text += (text.empty() ? "" : ".") + outer.key;
        }
        return text.empty() ? "the file" : text;
    }

    // Puts value in place; a pointer to it, which stays valid while it is open.
    json* put(json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        OpenValue& outer = open_.back();
        if (outer.value->is_array()) {
            outer.value->push_back(std::move(value));
            return &outer.value->back();
        }
        json& member = (*outer.value)[outer.key];
        member = std::move(value);
        return &member;
    }

    bool counted()
    {
        if (++values_ > show_file_values)
            return fail("more than " + std::to_string(show_file_values) + " values in the file");
        if (!open_.empty() && open_.back().count >= show_file_container_values)
            return fail(path() + " holds more than " +
                        std::to_string(show_file_container_values) + " values");
        return true;
    }

    bool add(json&& value)
    {
        if (!counted())
            return false;
        put(std::move(value));
        if (!open_.empty())
            ++open_.back().count;
        return true;
    }

    bool open(json&& empty)
    {
        if (!counted())
            return false;
        if (int(open_.size()) >= show_file_depth)
            return fail("nested deeper than " + std::to_string(show_file_depth) + " levels");
        json* value = put(std::move(empty));
        open_.push_back(OpenValue{value, {}, 0});
        return true;
    }

    bool close()
    {
        open_.pop_back();
        if (!open_.empty())
            ++open_.back().count;
        return true;
    }
};

}  // namespace

bool parse_show_json(const char* bytes, size_t size, json& value, std::string& why)
{
    value = json();
    if (size > show_file_bytes) {
        why = std::to_string(size) + " bytes, more than a show file may hold (" +
              std::to_string(show_file_bytes >> 20) + " MiB)";
        return false;
    }
    const char* farthest = bytes;
    TreeBuilder builder(value, bytes, &farthest);
    CountingReader first{bytes, &farthest}, last{bytes + size, &farthest};
    const bool parsed = json::sax_parse(first, last, &builder, json::input_format_t::json, true,
                                        false);
    if (!parsed) {
        why = builder.why.empty() ? "not JSON" : builder.why;
        value = json();
    }
    return parsed;
}
