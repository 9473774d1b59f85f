// tools/publish/site_files_io.h: whole files read and written by their UTF-8 names, for the site writer.
#pragma once

#include <string>

#include "assets/cloud_file.h"

// Reads the whole file; false, with the reason in why, when it cannot.
bool read_bytes(const std::string& path, ByteBuffer& bytes, std::string& why);
// Writes bytes as a new file at path (made or replaced), flushed and closed; false, with the
// reason in why, when any step fails.
bool write_bytes(const std::string& path, const ByteBuffer& bytes, std::string& why);
