// assets/cloud_file.cpp: reading cloud files whole and binding them, safe against any content.
#include "assets/cloud_file.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "diag/debug_output.h"

#ifdef _WIN32
#define seek_file _fseeki64
#define tell_file _ftelli64
#else
#define seek_file fseeko
#define tell_file ftello
#endif

CloudHeader read_cloud_header(const ByteBuffer& buffer)
{
    return read_cloud_header_at(buffer.data());
}

bool is_valid_cloud(const ByteBuffer& buffer)
{
    if (buffer.size() < cloud_header_size)
        return false;
    CloudHeader header = read_cloud_header(buffer);
    if (header.points > buffer.size())
        return false;
    // Compared by division so that no product can overflow.
    return header.count <= (buffer.size() - header.points) / cloud_point_size;
}

static void report_loaded(size_t size)
{
    if (size <= size_t(INT_MAX))
        dprintf("loaded %d bytes\n", int(size));
    else
        dprintf("loaded %zu bytes\n", size);
}

bool load_file(const char* path, ByteBuffer& buffer)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    long long size = 0;
    // A folder opens on some systems and claims an endless size; it holds no bytes to read.
    std::error_code ignored;
    if (!std::filesystem::is_directory(path, ignored) && seek_file(file, 0, SEEK_END) == 0)
        size = tell_file(file);
    // A size the buffer cannot hold yields nothing, like a failed position.
    if (size < 0 || static_cast<unsigned long long>(size) > buffer.max_size())
        size = 0;
    size_t read = 0;
    try {
        buffer.resize(size_t(size));
        if (seek_file(file, 0, SEEK_SET) == 0 && size > 0)
            read = std::fread(buffer.data(), 1, buffer.size(), file);
    } catch (const std::exception&) {
        // A file larger than memory is treated like one that yielded nothing.
        read = 0;
    }
    std::fclose(file);
    // A short read keeps only what arrived, so the report and the cloud match the truth.
    buffer.resize(read);
    report_loaded(buffer.size());
    return true;
}

PointCloud bind_cloud(const ByteBuffer& buffer)
{
    if (!is_valid_cloud(buffer))
        return PointCloud{};
    CloudHeader header = read_cloud_header(buffer);
    return PointCloud{buffer.data() + header.points, header.count};
}
