// tools/publish/gzip_bytes.cpp: a gzip member written around zlib's raw deflate, so that no field of
// the header depends on the system or the clock.
#include "tools/publish/gzip_bytes.h"

#include <zlib.h>

static void append_u32_le(ByteBuffer& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool gzip_bytes(const ByteBuffer& bytes, ByteBuffer& gzipped, std::string& why)
{
    if (bytes.size() > 0xffffffffu) {
        why = "a file of more than 4 GiB is too big for the site";
        return false;
    }
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        why = "zlib cannot start compressing";
        return false;
    }
    // The header: magic, deflate, no flags, time 0, best compression, system unknown.
    gzipped = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 255};
    size_t header = gzipped.size();
    gzipped.resize(header + deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = gzipped.data() + header;
    stream.avail_out = uInt(gzipped.size() - header);
    int result = deflate(&stream, Z_FINISH);
    size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        why = "zlib could not compress " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    gzipped.resize(header + written);
    append_u32_le(gzipped, uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))));
    append_u32_le(gzipped, uint32_t(bytes.size()));
    return true;
}
