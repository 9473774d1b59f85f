// cloudio/e57/e57_reader.h: the E57 reader (ASTM E2807, version 1): every scan of /data3D, posed and
// merged in file order.
#pragma once

#include "cloudio/core/byte_reader.h"

// Reads from the reader's file, which it seeks in (the format is random-access).
bool read_e57(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);
