// cloudio/core/byte_reader.cpp: a refilling buffer over a stdio file.
#include "cloudio/core/byte_reader.h"

#include <cstring>

// Hands out a stdio file's bytes by count or by line from one buffer, refilled only once position
// reaches length. start_reader must run first, since it gives the buffer its size. Reads and skips
// return false at the end and on an error alike; failed tells the two apart.
static const size_t buffer_size = 1 << 16;
static const uint64_t report_every = 1 << 19;

void start_reader(ByteReader& reader, std::FILE* file, const ImportCallbacks& callbacks)
{
    reader = ByteReader{};
    reader.file = file;
    reader.buffer.resize(buffer_size);
    reader.progress = callbacks.progress;
    reader.context = callbacks.context;
}

// Loads the next piece of the file; false when nothing more is there.
static bool refill(ByteReader& reader)
{
    // Must precede the new length: the old piece now lies before the buffer. At the end length is
    // 0, so repeated calls leave the offset unchanged.
    reader.consumed += reader.length;
    reader.position = 0;
    reader.length = std::fread(reader.buffer.data(), 1, reader.buffer.size(), reader.file);
    if (reader.length == 0 && std::ferror(reader.file))
        reader.failed = true;
    report_progress(reader);
    return reader.length > 0;
}

void report_progress(ByteReader& reader)
{
    // next_report starts at 0, so the first refill reports at once.
    if (!reader.progress || reader_offset(reader) < reader.next_report)
        return;
    reader.progress(reader_offset(reader), reader.context);
    reader.next_report = reader_offset(reader) + report_every;
}

bool read_bytes(ByteReader& reader, unsigned char* to, size_t n)
{
    // On false, the bytes copied so far stay in the target and count as read.
    while (n > 0) {
        if (reader.position == reader.length && !refill(reader))
            return false;
        size_t take = reader.length - reader.position;
        if (take > n)
            take = n;
        std::memcpy(to, reader.buffer.data() + reader.position, take);
        reader.position += take;
        to += take;
        n -= take;
    }
    return true;
}

bool skip_bytes(ByteReader& reader, uint64_t n)
{
    // Reads through the bytes instead of seeking, so running past the file's end is noticed.
    while (n > 0) {
        if (reader.position == reader.length && !refill(reader))
            return false;
        size_t take = reader.length - reader.position;
        if (take > n)
            take = size_t(n);
        reader.position += take;
        n -= take;
    }
    return true;
}

LineResult read_line(ByteReader& reader, std::string& line, size_t limit)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (reader.position == reader.length && !refill(reader))
            break;
        any = true;
        const unsigned char* start = reader.buffer.data() + reader.position;
        size_t available = reader.length - reader.position;
        const void* newline = std::memchr(start, '\n', available);
        size_t take = newline ? size_t(static_cast<const unsigned char*>(newline) - start)
                              : available;
        // Checked before appending, so line never grows beyond limit; this piece stays unread.
        if (line.size() + take > limit) {
            ++reader.line;
            return LineResult::too_long;
        }
        line.append(reinterpret_cast<const char*>(start), take);
        reader.position += take;
        if (newline) {
            ++reader.position;
            break;
        }
    }
    // Tells an empty line from the end of the file; a last line without a newline still counts.
    if (!any)
        return LineResult::end;
    // Done after the loop because the two ending characters may fall in different refills.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    ++reader.line;
    return LineResult::line;
}
