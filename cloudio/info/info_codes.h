// cloudio/info/info_codes.h: the exit codes of info, for cloud files and scans alike.
#pragma once

// The file is a valid cloud (or a readable scan), is not one (bad input), or cannot be read.
constexpr int info_valid = 0;
constexpr int info_invalid = 1;
constexpr int info_unreadable = 2;
