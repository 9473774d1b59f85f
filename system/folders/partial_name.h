// system/folders/partial_name.h: the name of a folder being written beside the one it will become.
#pragma once

#include <cstdint>
#include <string>

// path + ".partial-" and six letters and digits drawn from seed, which moves on, so that a name
// taken already is followed by another.
inline std::string partial_name(const std::string& path, uint64_t& seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = path + ".partial-";
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        name += letters[(seed >> 33) % 36];
    }
    return name;
}
