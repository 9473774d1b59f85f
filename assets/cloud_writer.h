// assets/cloud_writer.h: writing point-cloud files safely, all at once or point by point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/cloud_encoding.h"
#include "assets/cloud_file.h"

// Writes bytes to path through a temporary file beside it that is renamed into place, so the
// path holds either its old content or all of the new. False, with the reason in why, on failure.
bool write_file_atomically(const std::string& path, const ByteBuffer& bytes, std::string& why);

// A cloud file being written point by point; nothing appears at the path until it is finished.
struct CloudFileWriter {
    std::string path;
    std::string temporary_path;
    std::FILE* file = nullptr;
    uint64_t count = 0;
    bool failed = false;
    std::vector<unsigned char> pending;
};

bool open_cloud_writer(CloudFileWriter& writer, const std::string& path, std::string& why);
void append_cloud_point(CloudFileWriter& writer, const CloudPoint& point);
// Completes the header and renames the file into place.
bool finish_cloud_writer(CloudFileWriter& writer, std::string& why);
// Removes the temporary file; the path is left as it was.
void abandon_cloud_writer(CloudFileWriter& writer);
