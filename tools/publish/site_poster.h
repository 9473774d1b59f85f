// tools/publish/site_poster.h: the still the page shows before Play, drawn by the CPU renderer.
#pragma once

#include <string>

// The moment of the show the poster shows: the tower scene, well lit.
inline constexpr uint32_t poster_moment_ms = 4500;

// Draws the show at poster_moment_ms from the tower.bin, tokyo.bin and logo.png in folder and
// writes it as a JPEG at path; false, with the reason in why, when it cannot be written.
bool write_poster(const std::string& folder, const std::string& path, std::string& why);
