// cloudio/e57/e57_pages.cpp: E57 header checks and page-by-page reading with checksum checks.
#include "cloudio/e57/e57_pages.h"

#include <cstring>

#include "cloudio/core/little_endian.h"
#include "cloudio/core/reader_support.h"
#include "cloudio/e57/crc32c.h"
#include "system/file_system.h"

// A page may only sit in the slot of its index modulo 16, so pages 3 and 19 replace each other.
static const size_t cached_pages = 16;
// Bytes of the file between two progress calls: 524288.
static const uint64_t report_every = 1 << 19;

// Skips the 4 checksum bytes that end each page: logical 1019 stays 1019, 1020 becomes 1024, and
// 2045 becomes 2 * 1024 + 5 = 2053.
uint64_t e57_physical(uint64_t logical)
{
    return logical / e57_page_data * e57_page_size + logical % e57_page_data;
}

bool e57_logical(const E57File& e57, uint64_t physical, uint64_t& logical)
{
    // The last 4 bytes of a page have no logical offset, so physical 1020 to 1023 are refused
    // while 1024 maps to 1020.
    if (physical >= e57.physical_length || physical % e57_page_size >= e57_page_data)
        return false;
    logical = physical / e57_page_size * e57_page_data + physical % e57_page_size;
    return true;
}

// Bytes from base to the end of the stream, or 0 when that cannot be told, which open_e57 then
// reports as a truncated file. It leaves the stream at its end; page_at seeks before each read, so
// that does no harm.
static uint64_t stream_size(std::FILE* file, uint64_t base)
{
    if (seek_file(file, 0, SEEK_END) != 0)
        return 0;
    int64_t end = tell_file(file);
    return end < 0 || uint64_t(end) < base ? 0 : uint64_t(end) - base;
}

static void note_progress(E57File& e57, uint64_t physical)
{
    // Pages are loaded in no fixed order, so only the furthest byte counts and the reported
    // progress never goes back.
    if (physical > e57.furthest)
        e57.furthest = physical;
    // next_report starts at 0, so the first page loaded is reported at once.
    if (!e57.progress || e57.furthest < e57.next_report)
        return;
    e57.progress(e57.furthest, e57.context);
    e57.next_report = e57.furthest + report_every;
}

// The checked page of that index, from the cache or the file.
static const E57Page* page_at(E57File& e57, uint64_t index, std::string& error)
{
    E57Page& slot = e57.cache[index % cached_pages];
    if (slot.index == index)
        return &slot;
    uint64_t start = index * e57_page_size;
    // The slot is marked empty before fread overwrites it. Otherwise a failed read or a bad
    // checksum would leave damaged bytes filed under the old page's index.
    slot.index = UINT64_MAX;
    if (seek_file(e57.file, int64_t(e57.base + start), SEEK_SET) != 0 ||
        std::fread(slot.bytes, 1, e57_page_size, e57.file) != e57_page_size) {
        error = at_byte(e57.name, start) + "the page there cannot be read: the file ends or "
                "fails inside it";
        return nullptr;
    }
    // The checksum is stored highest byte first, unlike the little-endian fields of the header.
    uint32_t stored = uint32_t(slot.bytes[1020]) << 24 | uint32_t(slot.bytes[1021]) << 16 |
                      uint32_t(slot.bytes[1022]) << 8 | uint32_t(slot.bytes[1023]);
    if (crc32c(slot.bytes, e57_page_data) != stored) {
        error = at_byte(e57.name, start) + "the checksum of the page at byte offset " +
                std::to_string(start) + " does not match its contents: the file is corrupt";
        return nullptr;
    }
    // Only a page that was read whole and matched its checksum gets its index, so a cache hit
    // needs no second check.
    slot.index = index;
    note_progress(e57, start + e57_page_size);
    return &slot;
}

bool read_e57_bytes(E57File& e57, uint64_t at, unsigned char* to, size_t n, const char* what,
                    std::string& error)
{
    // The first test keeps the subtraction from wrapping, and comparing n with what is left avoids
    // an overflow in at + n.
    if (at > e57.logical_length || n > e57.logical_length - at) {
        uint64_t end = e57.logical_length;
        error = at_byte(e57.name, e57_physical(at > end ? end : at)) + what +
                " runs past the end of the file's pages (" +
                std::to_string(e57.physical_length) + " bytes)";
        return false;
    }
    // One turn per page touched: 5 bytes from logical 1018 take 2 from page 0 and 3 from page 1.
    // The page pointer holds only until the next page_at call, which may reuse its slot, so the
    // bytes are copied at once.
    while (n > 0) {
        const E57Page* page = page_at(e57, at / e57_page_data, error);
        if (!page)
            return false;
        size_t within = size_t(at % e57_page_data);
        size_t take = size_t(e57_page_data) - within;
        if (take > n)
            take = n;
        std::memcpy(to, page->bytes + within, take);
        to += take;
        at += take;
        n -= take;
    }
    return true;
}

bool open_e57(E57File& e57, std::FILE* file, const std::string& name,
              const ImportCallbacks& callbacks, std::string& error)
{
    // Starting afresh drops cached pages and progress marks that belonged to a file opened earlier
    // with the same object.
    e57 = E57File{};
    e57.file = file;
    e57.name = name;
    e57.progress = callbacks.progress;
    e57.context = callbacks.context;
    e57.cache.resize(cached_pages);
    // The E57 file may begin partway into the stream. All offsets in it and in the messages count
    // from this position, and page_at adds it back when seeking.
    int64_t start = tell_file(file);
    e57.base = start < 0 ? 0 : uint64_t(start);
    unsigned char h[e57_header_size];
    size_t got = std::fread(h, 1, sizeof h, file);
    // The length is tested first, so that memcmp does not look at bytes that were never read.
    if (got < 8 || std::memcmp(h, "ASTM-E57", 8) != 0) {
        error = name + ": byte offset 0: not an E57 file (it does not start with \"ASTM-E57\")";
        return false;
    }
    if (got < sizeof h) {
        error = at_byte(name, got) + "the file ends inside the 48-byte E57 header";
        return false;
    }
    // These fields are taken from the raw bytes, before any checksum is verified; the read at the
    // end of this function covers them.
    e57.major = le_u32(h + 8);
    e57.minor = le_u32(h + 12);
    e57.physical_length = le_u64(h + 16);
    e57.xml_offset = le_u64(h + 24);
    e57.xml_length = le_u64(h + 32);
    uint64_t page_size = le_u64(h + 40);
    if (e57.major != 1) {
        error = at_byte(name, 8) + "E57 version " + std::to_string(e57.major) + "." +
                std::to_string(e57.minor) + " is not one korvan-cloud reads (1.x)";
        return false;
    }
    if (page_size != e57_page_size) {
        error = at_byte(name, 40) + "the page size " + std::to_string(page_size) +
                " is not the 1024 bytes korvan-cloud reads";
        return false;
    }
    // At least one page and no partial page: this makes the division for logical_length exact.
    if (e57.physical_length < e57_page_size || e57.physical_length % e57_page_size != 0) {
        error = at_byte(name, 16) + "the file length " + std::to_string(e57.physical_length) +
                " in the header is not a whole number of 1024-byte pages";
        return false;
    }
    // Only a stream shorter than the header claims is refused; extra bytes after the last page are
    // ignored.
    uint64_t size = stream_size(file, e57.base);
    if (size < e57.physical_length) {
        error = at_byte(name, size) + "the file ends here, but its header says it is " +
                std::to_string(e57.physical_length) + " bytes long: it is truncated";
        return false;
    }
    e57.logical_length = e57.physical_length / e57_page_size * e57_page_data;
    uint64_t xml_start = 0;
    if (!e57_logical(e57, e57.xml_offset, xml_start)) {
        error = at_byte(name, 24) + "the XML section's offset " +
                std::to_string(e57.xml_offset) + " is not inside the file's pages";
        return false;
    }
    // e57_logical has put xml_start below logical_length, so the subtraction cannot wrap.
    if (e57.xml_length == 0 || e57.xml_length > e57.logical_length - xml_start) {
        error = at_byte(name, 32) + "the XML section's length " +
                std::to_string(e57.xml_length) + " runs past the end of the file";
        return false;
    }
    // The header's own page is checked like every other.
    unsigned char check[1];
    // Asking for one byte loads page 0 and so checks its checksum. It has to come after
    // logical_length is set, since read_e57_bytes tests against that.
    return read_e57_bytes(e57, 0, check, 1, "the header", error);
}
