// cloudio/core/byte_reader.h: buffered reading of a file byte by byte or line by line, knowing the
// byte offset and line number reached, for readers that must say where input went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cloudio/core/import_types.h"

struct ByteReader {
    std::FILE* file = nullptr;
    std::vector<unsigned char> buffer;
    size_t length = 0;       // bytes held in buffer
    size_t position = 0;     // next byte to hand out
    uint64_t consumed = 0;   // bytes of the file before the buffer's first byte
    uint64_t line = 0;       // number of the line last read by read_line
    bool failed = false;     // the system reported a read error
    ProgressVisitor progress = nullptr;
    void* context = nullptr;
    uint64_t next_report = 0;
};

void start_reader(ByteReader& reader, std::FILE* file, const ImportCallbacks& callbacks);

// Offset of the next byte from where reading started.
inline uint64_t reader_offset(const ByteReader& reader)
{
    return reader.consumed + reader.position;
}

// Copies the next n bytes; false when the file ends (or fails) first.
bool read_bytes(ByteReader& reader, unsigned char* to, size_t n);

// Moves past the next n bytes; false when the file ends (or fails) first.
bool skip_bytes(ByteReader& reader, uint64_t n);

enum class LineResult { line, end, too_long };

// The next line without its ending ("\n" or "\r\n"); end when nothing is left; too_long when the
// line runs past limit characters.
LineResult read_line(ByteReader& reader, std::string& line, size_t limit);

// Reports the progress reached to the reader's callback, at most every few hundred kilobytes.
void report_progress(ByteReader& reader);
