// content/default_content.h: the show's four default files, made where they are missing.
#pragma once

#include <string>

// Writes tower.bin, tokyo.bin, logo.png and music.mp3 into dir, each only when it is missing
// (or always, with force), and says on standard output what it wrote or kept. False, with the
// reason in why, when a file cannot be written.
bool write_default_content(const std::string& dir, bool force, std::string& why);
