// tools/cloud_args.h: reading korvan-cloud convert's command line into the conversion's options.
#pragma once

#include <string>
#include <vector>

#include "cloudio/convert/convert_options.h"

struct ConvertRequest {
    ConvertOptions options;
    std::vector<std::string> inputs;
    std::string output;
    bool quiet = false;
};

// argv[first] onwards. False, with a one-line reason, on a malformed or missing value, an
// unknown option, or options that contradict each other; no file is looked at.
bool parse_convert_args(int argc, char** argv, int first, ConvertRequest& request,
                        std::string& why);
