// fuzz/fuzz_e57_xml.cpp: the E57 reader on XML sections that nest or spread out far beyond what
// a short input holds. The input is a count, four lengths and text: before, open, middle, close
// and after, expanded to before + open x count + middle + close x count + after (at most 1 MiB),
// and written as the XML section of a file whose pages carry their checksums.
#include <string>

#include "cloudio/e57/e57_reader.h"
#include "fuzz/scan_reader_input.h"
#include "tests/e57_fixtures.h"

static const size_t expanded_limit = 1 << 20;

// A little-endian 16-bit number from the input's front; 0 when it has less than two bytes.
static size_t take_u16(const uint8_t*& data, size_t& size)
{
    if (size < 2) {
        size = 0;
        return 0;
    }
    size_t value = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    return value;
}

static std::string take_text(const uint8_t*& data, size_t& size, size_t length)
{
    if (length > size)
        length = size;
    std::string text(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t count = take_u16(data, size);
    size_t lengths[4];
    for (size_t& length : lengths)
        length = take_u16(data, size);
    std::string before = take_text(data, size, lengths[0]);
    std::string open = take_text(data, size, lengths[1]);
    std::string middle = take_text(data, size, lengths[2]);
    std::string close = take_text(data, size, lengths[3]);
    std::string after = take_text(data, size, size);
    size_t fixed = before.size() + middle.size() + after.size();
    size_t repeated = open.size() + close.size();
    if (repeated > 0 && fixed + count * repeated > expanded_limit)
        count = fixed < expanded_limit ? (expanded_limit - fixed) / repeated : 0;
    std::string xml;
    xml.reserve(fixed + count * repeated);
    xml += before;
    for (size_t i = 0; i < count; ++i)
        xml += open;
    xml += middle;
    for (size_t i = 0; i < count; ++i)
        xml += close;
    xml += after;
    std::string file = make_e57_of_xml(xml);
    return run_scan_reader(read_e57, reinterpret_cast<const uint8_t*>(file.data()), file.size());
}
