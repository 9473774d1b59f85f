// cloudio/formats/pts_reader.h: the PTS reader: a line with the point count, then one point a line.
#pragma once

#include "cloudio/core/byte_reader.h"

bool read_pts(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);
