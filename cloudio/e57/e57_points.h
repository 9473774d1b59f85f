// cloudio/e57/e57_points.h: the records of one scan's compressed vector section, decoded record by
// record from its data packets, one bytestream per field, holding only a few pages at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloudio/e57/e57_scans.h"

struct E57Stream {
    const E57Field* field = nullptr;
    uint64_t next_packet = 0;   // logical offset of the packet to look in when this one is done
    uint64_t buffer_at = 0;     // logical offset of what is left of this field's buffer
    uint64_t buffer_left = 0;   // its bytes not yet loaded
    std::vector<unsigned char> chunk;
    size_t chunk_at = 0, chunk_length = 0;
    uint64_t bits = 0;          // bits not yet used, lowest first
    unsigned bit_count = 0;
};

struct E57Section {
    E57File* e57 = nullptr;
    const E57Scan* scan = nullptr;
    std::string scan_label;     // "scan N" for messages
    uint64_t start = 0, end = 0;   // logical offsets of the section
    uint64_t record = 0;        // the record being decoded
    std::vector<E57Stream> streams;
    // The layout of the data packet read last, which every stream reads in turn.
    uint64_t layout_from = UINT64_MAX;    // where the search for it started
    uint64_t layout_packet = UINT64_MAX;
    uint64_t layout_next = 0;
    std::vector<uint64_t> buffer_at;
    std::vector<uint16_t> buffer_length;
};

// Reads the section header and checks that the section can hold the scan's records. False, with
// a message naming the byte offset, when it cannot.
bool open_e57_section(E57File& e57, const E57Scan& scan, const std::string& label,
                      E57Section& section, std::string& error);

// Decodes the next record into values, one per field (0 for strings). False, with a message
// naming the byte offset, when the data runs out or a packet is bad.
bool read_e57_record(E57Section& section, double* values, std::string& error);
