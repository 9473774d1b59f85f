// cloudio/formats/text_reader.h: the XYZ/CSV text reader: "x y z" or "x y z r g b" per line.
#pragma once

#include "cloudio/core/byte_reader.h"

bool read_text_points(ByteReader& reader, const std::string& name,
                      const ImportCallbacks& callbacks, ImportSummary& summary,
                      std::string& error);
