// cloudio/cloud_import.cpp: tells the formats apart by their content, picks the reader and runs it.
#include "cloudio/cloud_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cloudio/core/text_fields.h"
#include "cloudio/e57/e57_reader.h"
#include "cloudio/formats/las_reader.h"
#include "cloudio/formats/pcd_reader.h"
#include "cloudio/formats/ply_reader.h"
#include "cloudio/formats/pts_reader.h"
#include "cloudio/formats/text_reader.h"
#include "system/file_system.h"

// Only this many bytes decide the format, so a binary byte further on does not affect the choice.
static const size_t sniff_size = 4096;

const char* format_name(ImportFormat format)
{
    switch (format) {
    case ImportFormat::las: return "LAS";
    case ImportFormat::e57: return "E57";
    case ImportFormat::ply: return "PLY";
    case ImportFormat::pcd: return "PCD";
    case ImportFormat::pts: return "PTS";
    case ImportFormat::text: return "XYZ/CSV text";
    default: return "binary";
    }
}

// Builds one clause for each axis the points leave. With header bounds of 0 to 10 in x and a point
// at 12.5, the clause reads "x 0 to 10, the points reach up to 12.5".
std::string outside_bounds_warning(const std::string& path, const ImportSummary& summary)
{
    if (summary.outside_bounds == 0)
        return "";
    // Each axis the points leave: the header's bounds, and how far the points reach past them.
    std::string axes;
    for (int i = 0; i < 3; ++i) {
        bool below = summary.reach_low[i] < summary.header_low[i];
        bool above = summary.reach_high[i] > summary.header_high[i];
        if (!below && !above)
            continue;
        char text[200];
        // n is where the next piece is appended. A number printed with %.10g takes at most 17
        // characters, so a whole clause stays well under 200 and the remaining size cannot wrap
        // below zero.
        int n = std::snprintf(text, sizeof text, "%s%c %.10g to %.10g, the points reach",
                              axes.empty() ? "" : "; ", "xyz"[i], summary.header_low[i],
                              summary.header_high[i]);
        if (below)
            n += std::snprintf(text + n, sizeof text - size_t(n), " down to %.10g",
                               summary.reach_low[i]);
        if (above)
            std::snprintf(text + n, sizeof text - size_t(n), "%s up to %.10g",
                          below ? " and" : "", summary.reach_high[i]);
        axes += text;
    }
    return "warning: " + std::to_string(summary.outside_bounds) + " points of " + path +
           " lie outside its header's bounds (the header gives " + axes +
           "): the header's bounds may be out of date, or a chunk damaged; the points are kept";
}

// The offset of the first byte that text does not hold, or size when there is none.
static size_t first_binary_byte(const unsigned char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // Bytes from 0x80 up count as text, which lets UTF-8 through. Zero needs its own test
        // because strchr finds the string's terminator when asked for it, and would pass it as an
        // allowed character.
        unsigned char c = bytes[i];
        if ((c < 0x20 && !std::strchr("\t\n\r\f\v\x1a", c)) || c == 0x7f || c == 0)
            return i;
    }
    return size;
}

// The first line that is not blank (nor, for PCD, a comment), split into words.
static std::vector<std::string> first_words(const unsigned char* bytes, size_t size,
                                            bool skip_comments)
{
    size_t at = 0;
    while (at < size) {
        const void* newline = std::memchr(bytes + at, '\n', size - at);
        // Without a newline, the rest of the buffer is the last line, which may be cut short by
        // the sniff size. The carriage return is among the separators, so a blank line ending in
        // CR LF yields no words.
        size_t end = newline ? size_t(static_cast<const unsigned char*>(newline) - bytes) : size;
        std::string line(reinterpret_cast<const char*>(bytes + at), end - at);
        std::vector<std::string> words = split_fields(line, " \t\r,;");
        if (!words.empty() && !(skip_comments && words[0][0] == '#'))
            return words;
        // After an unterminated last line this is size + 1, which ends the loop.
        at = end + 1;
    }
    return {};
}

// The order of the tests matters. LAS, E57, PLY and PCD are recognised by how they start, before
// the binary check, since binary data may follow their opening bytes or text header. Only what
// remains must be text throughout the sniffed bytes. binary_at is set in each case, and equals got
// when no such byte was found.
static ImportFormat format_of(const unsigned char* head, size_t got, size_t& binary_at)
{
    binary_at = first_binary_byte(head, got);
    if (got >= 4 && std::memcmp(head, "LASF", 4) == 0)
        return ImportFormat::las;
    if (got >= 8 && std::memcmp(head, "ASTM-E57", 8) == 0)
        return ImportFormat::e57;
    // The line must end right after "ply", so text that merely begins with those letters is not
    // taken for PLY. The fifth byte is looked at only when it was read.
    if (got >= 4 && std::memcmp(head, "ply", 3) == 0 &&
        (head[3] == '\n' || (head[3] == '\r' && got >= 5 && head[4] == '\n')))
        return ImportFormat::ply;
    std::vector<std::string> words = first_words(head, got, true);
    if (!words.empty() && (words[0] == "VERSION" || words[0] == "FIELDS" || words[0] == "COLUMNS"))
        return ImportFormat::pcd;
    if (binary_at < got)
        return ImportFormat::binary;
    // Comments count this time. A first line of "1234" alone is a PTS point count, while "1 2 3"
    // or "# 1234" has several words and means plain text. An empty file has no words and also
    // falls through to text.
    words = first_words(head, got, false);
    if (words.size() == 1 && words[0].find_first_not_of("0123456789") == std::string::npos)
        return ImportFormat::pts;
    return ImportFormat::text;
}

// Reads the first bytes and goes back; binary_at is the offset of the first byte text does not
// hold among them.
static ImportFormat sniff(std::FILE* file, size_t& binary_at)
{
    int64_t start = tell_file(file);
    unsigned char head[sniff_size];
    size_t got = std::fread(head, 1, sizeof head, file);
    // A file shorter than the buffer leaves the end-of-file flag set, which must not carry over to
    // the reader.
    std::clearerr(file);
    // The reader has to see the opening bytes again. If the position could not be told, the start
    // of the file is used.
    seek_file(file, start < 0 ? 0 : start, SEEK_SET);
    return format_of(head, got, binary_at);
}

ImportFormat detect_format(std::FILE* file)
{
    size_t binary_at = 0;
    return sniff(file, binary_at);
}

// Leaves the file open in each case; closing it is up to the caller, as import_file does. The
// result and the error text come straight from the reader that was picked.
bool import_points(std::FILE* file, const std::string& name, const ImportCallbacks& callbacks,
                   ImportSummary& summary, std::string& error)
{
    size_t binary_at = 0;
    ImportFormat format = sniff(file, binary_at);
    if (format == ImportFormat::binary) {
        // No reader runs on this path, so the summary is cleared here to drop values from an
        // earlier import.
        summary = ImportSummary{};
        summary.format = format;
        error = name + ": not a format korvan-cloud reads: tried LAS (it does not start with "
                       "\"LASF\"), E57 (nor with \"ASTM-E57\"), PLY (no \"ply\" line), PCD (no "
                       "PCD header) and PTS or XYZ/CSV text (byte offset " +
                std::to_string(binary_at) + " is not text)";
        return false;
    }
    ByteReader reader;
    start_reader(reader, file, callbacks);
    bool ok = false;
    switch (format) {
    case ImportFormat::las: ok = read_las(reader, name, callbacks, summary, error); break;
    case ImportFormat::e57: ok = read_e57(reader, name, callbacks, summary, error); break;
    case ImportFormat::ply: ok = read_ply(reader, name, callbacks, summary, error); break;
    case ImportFormat::pcd: ok = read_pcd(reader, name, callbacks, summary, error); break;
    case ImportFormat::pts: ok = read_pts(reader, name, callbacks, summary, error); break;
    // Only text reaches the default, because binary has already returned above.
    default: ok = read_text_points(reader, name, callbacks, summary, error); break;
    }
    // The E57 reader seeks on its own and reports its own end.
    if (ok && callbacks.progress && format != ImportFormat::e57)
        callbacks.progress(reader_offset(reader), callbacks.context);
    return ok;
}

// Opens the file afresh on each call, so convert_cloud can call it twice and have both passes
// begin at the first byte.
bool import_file(const std::string& path, const ImportCallbacks& callbacks,
                 ImportSummary& summary, std::string& error)
{
    std::FILE* file = open_file(path, "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The result is held until the file is closed, so the handle is released on failure as well as
    // on success.
    bool ok = import_points(file, path, callbacks, summary, error);
    std::fclose(file);
    return ok;
}
