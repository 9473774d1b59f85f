// tools/publish/site_files_io.cpp: whole files in and out through the system layer's UTF-8 names.
#include "tools/publish/site_files_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/file_system.h"

// Moves whole files between disk and memory, and turns each failure into a sentence for the user
// that names the path. Both functions close the file on every path once it is open.
bool read_bytes(const std::string& path, ByteBuffer& bytes, std::string& why)
{
    std::FILE* file = open_file(path, "rb");
    if (!file) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    unsigned char block[1 << 16];
    size_t got;
    // fread gives 0 both at the end and on an error, so ferror has to tell them apart before the
    // file is closed. An empty file is a success with no bytes.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "cannot read " + path + ": the read failed";
        return false;
    }
    return true;
}

bool write_bytes(const std::string& path, const ByteBuffer& bytes, std::string& why)
{
    std::FILE* file = open_file(path, "wb");
    if (!file) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The flush and the close stand before the && so that they run even after a short write.
    // Buffered data may reach the disk only here, so a full disk can first show up at either step.
    written = std::fflush(file) == 0 && written;
    // Kept because fclose may change errno.
    int saved = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        why = "cannot write " + path + ": " + std::strerror(saved ? saved : errno);
        return false;
    }
    return true;
}
