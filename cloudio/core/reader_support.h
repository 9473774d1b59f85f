// cloudio/core/reader_support.h: what every scan reader shares: the place in a file that messages
// start with, and handing a point over to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "cloudio/core/import_types.h"

// "NAME: line N: " and "NAME: byte offset N: ".
std::string at_line(const std::string& name, uint64_t line);
std::string at_byte(const std::string& name, uint64_t offset);

// Counts a point without a finite position as skipped; otherwise notes its largest colour value
// (when it has a colour), counts it and passes it to the callback. True when it was handed over.
bool deliver_point(const ImportedPoint& point, const ImportCallbacks& callbacks,
                   ImportSummary& summary);
