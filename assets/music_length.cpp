// assets/music_length.cpp: MPEG audio frame headers walked one after another, with the Xing and
// LAME headers of a first frame that counts the others.
#include "assets/music_length.h"

#include <cstdint>

namespace {

struct FrameHeader {
    int version;  // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int layer;    // 1, 2 or 3
    int sample_rate;
    int samples;  // per frame
    size_t length;  // bytes, header included
    bool mono;
};

bool read_header(const unsigned char* b, FrameHeader& h)
{
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return false;
    const int version_bits = (b[1] >> 3) & 3, layer_bits = (b[1] >> 1) & 3;
    const int bitrate_index = b[2] >> 4, rate_index = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3)
        return false;
    h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    h.layer = 4 - layer_bits;
    static const int kbits[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    const int bitrate = kbits[h.version == 1 ? 0 : 1][h.layer - 1][bitrate_index] * 1000;
    h.sample_rate = rates[rate_index] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = (b[3] >> 6) == 3;
    if (h.layer == 1) {
        h.samples = 384;
        h.length = size_t((12 * bitrate / h.sample_rate + padding) * 4);
    } else {
        h.samples = h.layer == 3 && h.version != 1 ? 576 : 1152;
        h.length = size_t(h.samples / 8 * bitrate / h.sample_rate + padding);
    }
    return h.length > 4;
}

uint32_t big_endian(const unsigned char* b, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | b[i];
    return value;
}

// The bytes an ID3v2 tag at the start takes (0 without one).
size_t id3_tag_length(const unsigned char* b, size_t size)
{
    if (size < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
        return 0;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    size_t length = 10 + (size_t(b[6]) << 21 | size_t(b[7]) << 14 | size_t(b[8]) << 7 | b[9]);
    if (b[5] & 0x10)
        length += 10;  // a footer
    return length;
}

// What a first frame's Xing or Info header says: the frames after it, and the samples the
// encoder put before and after the sound (a LAME header's delay and padding).
struct XingCount {
    bool found = false;
    uint32_t frames = 0;
    uint32_t trimmed = 0;
};

XingCount read_xing(const unsigned char* frame, const FrameHeader& h)
{
    XingCount count;
    if (h.layer != 3)
        return count;
    const size_t side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    size_t at = 4 + side;
    if (at + 8 > h.length)
        return count;
    const unsigned char* x = frame + at;
    const bool xing = x[0] == 'X' && x[1] == 'i' && x[2] == 'n' && x[3] == 'g';
    const bool info = x[0] == 'I' && x[1] == 'n' && x[2] == 'f' && x[3] == 'o';
    const uint32_t flags = big_endian(x + 4, 4);
    if ((!xing && !info) || !(flags & 1) || at + 12 > h.length)
        return count;
    count.found = true;
    count.frames = big_endian(x + 8, 4);
    at += 12 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The LAME header: an encoder name of 9 bytes, then 12 more, then delay and padding in 12
    // bits each.
    if (at + 24 <= h.length) {
        const unsigned char* lame = frame + at;
        const bool named = (lame[0] == 'L' && lame[1] == 'A' && lame[2] == 'M' && lame[3] == 'E') ||
                           (lame[0] == 'L' && lame[1] == 'a' && lame[2] == 'v');
        if (named) {
            const uint32_t both = big_endian(lame + 21, 3);
            count.trimmed = (both >> 12) + (both & 0xfff);
        }
    }
    return count;
}

}  // namespace

bool mp3_length_ms(const unsigned char* bytes, size_t size, double& ms)
{
    size_t at = id3_tag_length(bytes, size);
    FrameHeader first{};
    bool found = false;
    uint64_t samples = 0;
    while (at + 4 <= size) {
        FrameHeader h;
        if (!read_header(bytes + at, h) || (found && (h.sample_rate != first.sample_rate ||
                                                       h.layer != first.layer))) {
            ++at;  // not a frame here: look for the next
            continue;
        }
        if (at + h.length > size && found)
            break;  // a frame cut short at the end of the file
        if (!found) {
            found = true;
            first = h;
            if (at + h.length <= size) {
                XingCount xing = read_xing(bytes + at, h);
                if (xing.found) {
                    uint64_t total = uint64_t(xing.frames) * uint64_t(h.samples);
                    total = total > xing.trimmed ? total - xing.trimmed : 0;
                    ms = double(total) * 1000.0 / h.sample_rate;
                    return true;
                }
            }
        }
        samples += uint64_t(h.samples);
        at += h.length;
    }
    if (!found)
        return false;
    ms = double(samples) * 1000.0 / first.sample_rate;
    return true;
}
