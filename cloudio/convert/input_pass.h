// cloudio/convert/input_pass.h: one reading of all a conversion's inputs, in order, through its crop and
// class filters.
#pragma once

#include <string>
#include <vector>

#include "cloudio/cloud_import.h"
#include "cloudio/convert/convert_options.h"
#include "cloudio/laz/laz_workers.h"

struct InputFile {
    std::string path;
    uint64_t bytes = 0;
    ImportSummary summary;   // from the first pass
    ReadAhead ahead;         // what one pass's reading leaves going for the next; the file's end
                             // (the conversion's) stops it
};

// Why points were left out by the filters, in the order the filters look at them.
struct FilterCounts {
    uint64_t kept = 0;
    uint64_t cropped = 0;    // outside --crop
    uint64_t noise = 0;      // classes 7 and 18, without --keep-noise or --classes
    uint64_t unlisted = 0;   // not in --classes (points without a class included)
};

// Called for each point the filters keep, with the index of its file.
using KeptPointVisitor = void (*)(const ImportedPoint& point, size_t file, void* context);

// Whether the crop and class options keep the point; counts it either way.
bool point_passes(const ImportedPoint& point, const ConvertOptions& options,
                  FilterCounts& counts);

// Reads every input. The first pass fills in each file's summary (and refuses what is not a
// regular file, since every input is read more than once); later passes check that each file
// still holds as many points. label names the pass on the progress bar.
bool read_inputs(std::vector<InputFile>& files, const ConvertOptions& options, bool first_pass,
                 const char* label, KeptPointVisitor visit, void* context, FilterCounts& counts,
                 std::string& error);
