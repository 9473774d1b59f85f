// cloudio/formats/ply_reader.h: the PLY reader (ascii, binary little- and big-endian).
#pragma once

#include "cloudio/core/byte_reader.h"

// Reads the header and every element; the vertices are handed over as points.
bool read_ply(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);
