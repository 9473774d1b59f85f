// cloudio/formats/pcd_reader.h: the PCD reader (version 0.7 and older; ascii, binary, binary_compressed).
#pragma once

#include "cloudio/core/byte_reader.h"

bool read_pcd(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);
