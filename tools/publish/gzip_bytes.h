// tools/publish/gzip_bytes.h: bytes in the gzip format, the same on every system and every run.
#pragma once

#include <string>

#include "assets/cloud_file.h"

// The gzip member of bytes (best compression, no name, no time, "unknown" system). False, with
// the reason in why, when zlib fails.
bool gzip_bytes(const ByteBuffer& bytes, ByteBuffer& gzipped, std::string& why);
