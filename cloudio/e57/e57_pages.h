// cloudio/e57/e57_pages.h: an E57 file's header, and its logical bytes read through the 1024-byte
// pages, each checked against the CRC-32C at its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cloudio/core/import_types.h"

constexpr uint64_t e57_page_size = 1024;
constexpr uint64_t e57_page_data = 1020;   // the rest of a page is its checksum
constexpr uint64_t e57_header_size = 48;

struct E57Page {
    uint64_t index = UINT64_MAX;
    unsigned char bytes[e57_page_size];
};

struct E57File {
    std::FILE* file = nullptr;
    uint64_t base = 0;             // where the file starts in the stream
    std::string name;
    uint32_t major = 0, minor = 0;
    uint64_t physical_length = 0;  // bytes of whole pages, as the header gives it
    uint64_t logical_length = 0;   // the data bytes of those pages
    uint64_t xml_offset = 0;       // physical
    uint64_t xml_length = 0;       // logical
    std::vector<E57Page> cache;    // recently checked pages, by index modulo the cache size
    ProgressVisitor progress = nullptr;
    void* context = nullptr;
    uint64_t furthest = 0;         // the furthest byte read, for the progress report
    uint64_t next_report = 0;
};

// Reads and checks the header (signature, version, page size, lengths against the file's own
// size). False, with a message naming the byte offset, when it is not a readable E57 file.
bool open_e57(E57File& e57, std::FILE* file, const std::string& name,
              const ImportCallbacks& callbacks, std::string& error);

uint64_t e57_physical(uint64_t logical);

// The logical offset of a physical one; false when it points into a page's checksum or past
// the file's pages.
bool e57_logical(const E57File& e57, uint64_t physical, uint64_t& logical);

// Copies n logical bytes from logical offset at; false, with a message naming the byte offset,
// when they run past the file's pages, a page cannot be read or its checksum does not match.
// what names the part being read, for that message.
bool read_e57_bytes(E57File& e57, uint64_t at, unsigned char* to, size_t n, const char* what,
                    std::string& error);
