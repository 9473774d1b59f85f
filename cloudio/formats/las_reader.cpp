// cloudio/formats/las_reader.cpp: a streaming LAS reader for versions 1.0 to 1.4 and point formats 0 to
// 10. Variable-length records, extra bytes per point and everything after the points are read
// past; LASzip-compressed points go to the LAZ reader.
#include "cloudio/formats/las_reader.h"

#include "cloudio/core/las_header.h"
#include "cloudio/laz/laz_reader.h"
#include "cloudio/core/reader_support.h"

bool read_las(ByteReader& reader, const std::string& name, const ImportCallbacks& callbacks,
              ImportSummary& summary, std::string& error)
{
    summary = ImportSummary{};
    summary.format = ImportFormat::las;
    LasHeader header;
    if (!read_las_header(reader, name, header, error))
        return false;
    LaszipRecord laszip;
    if (!read_las_records(reader, name, header, laszip, error))
        return false;
    // A LASzip record whose compressor is 0 (none) describes points stored raw.
    bool raw_laszip = laszip.found && laszip.payload.size() >= 2 && laszip.payload[0] == 0 &&
                      laszip.payload[1] == 0;
    if (header.compressed || (laszip.found && !raw_laszip))
        return read_laz(reader, name, header, laszip, callbacks, summary, error);
    LasPointLayout layout;
    if (!start_las_points(header, "LAS", layout, summary, error, name))
        return false;
    unsigned char record[65535];
    for (uint64_t n = 0; n < header.point_count; ++n) {
        uint64_t at = reader_offset(reader);
        if (!read_bytes(reader, record, header.record_length)) {
            error = at_byte(name, at) + "the file ends inside point " + std::to_string(n + 1) +
                    " of the " + std::to_string(header.point_count) + " that the header declares";
            if (reader.failed)
                error = name + ": the file could not be read to its end";
            return false;
        }
        deliver_las_record(record, layout, callbacks, summary);
        if ((n & 0xFFF) == 0)
            report_progress(reader);
    }
    return true;
}
