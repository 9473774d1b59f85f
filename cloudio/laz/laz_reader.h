// cloudio/laz/laz_reader.h: the points of a LASzip-compressed LAS file (LAZ, COPC), decoded chunk by
// chunk on worker threads and handed over in file order.
#pragma once

#include "cloudio/core/byte_reader.h"
#include "cloudio/core/las_header.h"

// Reads the points of a file whose header and variable-length records have been read (the reader
// stands at the point data). The file must be seekable: the chunk table sits after the points.
bool read_laz(ByteReader& reader, const std::string& name, const LasHeader& header,
              const LaszipRecord& laszip, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error);

using LazRecordVisitor = void (*)(const unsigned char* record, size_t length, void* context);

// Every point record of a LAZ file, decoded in full and handed over in file order as the
// uncompressed file would hold it (for comparing with other decoders). The file stands at its
// start. False with a message as read_las gives it.
bool read_laz_records(std::FILE* file, const std::string& name, LazRecordVisitor visit,
                      void* context, std::string& error);
