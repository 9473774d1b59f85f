// cloudio/e57/crc32c.h: the CRC-32C (Castagnoli) checksum, as E57 pages carry it.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32c(const unsigned char* bytes, size_t size);
