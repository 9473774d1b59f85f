// cloudio/formats/las_reader.h: the LAS reader (1.0 to 1.4, point formats 0 to 10), uncompressed or
// compressed by LASzip (LAZ, COPC).
#pragma once

#include "cloudio/core/byte_reader.h"

bool read_las(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);
