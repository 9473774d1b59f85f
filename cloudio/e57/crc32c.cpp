// cloudio/e57/crc32c.cpp: table-driven CRC-32C, eight bytes a step.
#include "cloudio/e57/crc32c.h"

#include <array>

using CrcTable = std::array<std::array<uint32_t, 256>, 8>;

// table[k][b]: the remainder of byte b followed by k zero bytes.
static constexpr CrcTable make_table()
{
    // Bits are taken lowest first, so the register shifts right and the polynomial is written
    // bit-reversed.
    const uint32_t reflected_polynomial = 0x82F63B78u;
    CrcTable table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ ((c & 1) ? reflected_polynomial : 0);
        table[0][b] = c;
    }
    // Each table adds one zero byte to the one before: the low byte is shifted out and its
    // remainder folded back in. table[0] has to be complete first.
    for (uint32_t b = 0; b < 256; ++b)
        for (size_t k = 1; k < 8; ++k)
            table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
    return table;
}

static constexpr CrcTable table = make_table();

uint32_t crc32c(const unsigned char* bytes, size_t size)
{
    uint32_t c = 0xFFFFFFFFu;
    while (size >= 8) {
        // The running checksum is folded into the first four bytes. Building the word by shifts
        // gives the same result on any host byte order.
        uint32_t low = c ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                            uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        // The first byte has seven more after it in this step, hence table[7]; the last has none,
        // hence table[0].
        c = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
            table[4][low >> 24] ^ table[3][bytes[4]] ^ table[2][bytes[5]] ^ table[1][bytes[6]] ^
            table[0][bytes[7]];
        bytes += 8;
        size -= 8;
    }
    // The last 0 to 7 bytes: a page's 1020 data bytes take 127 steps above and 4 here.
    while (size-- > 0)
        c = (c >> 8) ^ table[0][(c ^ *bytes++) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}
