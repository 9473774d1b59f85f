// cloudio/cloud_import.h: streaming readers for point clouds from other programs (LAS, E57, PLY,
// PCD, PTS and XYZ/CSV text) that hand over one point at a time and say exactly where bad input goes
// wrong.
#pragma once

#include <cstdio>
#include <string>

#include "cloudio/core/import_types.h"

// The format's name as messages give it.
const char* format_name(ImportFormat format);

// Tells the formats apart by the file's first bytes.
ImportFormat detect_format(std::FILE* file);

// Reads every point of an open file from its current position, in file order. name is used in
// messages. False, with a message naming the file and the line or byte offset, on bad input.
bool import_points(std::FILE* file, const std::string& name, const ImportCallbacks& callbacks,
                   ImportSummary& summary, std::string& error);

// The same for a file on disk; a file that cannot be opened is an error too.
bool import_file(const std::string& path, const ImportCallbacks& callbacks,
                 ImportSummary& summary, std::string& error);
