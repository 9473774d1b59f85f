// cloudio/cloud_import.cpp: picks the reader for a file and runs it.
#include "cloudio/cloud_import.h"

#include <cerrno>
#include <cstring>

#include "cloudio/ply_reader.h"
#include "cloudio/text_reader.h"

ImportFormat detect_format(std::FILE* file)
{
    long start = std::ftell(file);
    char head[5] = {};
    size_t got = std::fread(head, 1, sizeof head, file);
    std::clearerr(file);
    std::fseek(file, start < 0 ? 0 : start, SEEK_SET);
    bool ply = got >= 4 && std::memcmp(head, "ply", 3) == 0 &&
               (head[3] == '\n' || (head[3] == '\r' && got == 5 && head[4] == '\n'));
    return ply ? ImportFormat::ply : ImportFormat::text;
}

bool import_points(std::FILE* file, const std::string& name, const ImportCallbacks& callbacks,
                   ImportSummary& summary, std::string& error)
{
    ImportFormat format = detect_format(file);
    ByteReader reader;
    start_reader(reader, file, callbacks);
    bool ok = format == ImportFormat::ply ? read_ply(reader, name, callbacks, summary, error)
                                          : read_text_points(reader, name, callbacks, summary, error);
    if (ok && callbacks.progress)
        callbacks.progress(reader_offset(reader), callbacks.context);
    return ok;
}

bool import_file(const std::string& path, const ImportCallbacks& callbacks,
                 ImportSummary& summary, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = import_points(file, path, callbacks, summary, error);
    std::fclose(file);
    return ok;
}
