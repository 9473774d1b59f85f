// show/plan/show_reading.h: a show file's text turned into the show it describes.
#pragma once

#include <cstddef>
#include <string>

#include "show/plan/show_plan.h"

// The show file's name in the show's folder.
constexpr const char* show_file_name = "show.json";

// Reads a show file's bytes. False with why (the file's fault, in a few words that name its
// line and column or its field) when the show cannot be played; show is then untouched.
bool read_show(const char* bytes, size_t size, ShowPlan& show, std::string& why);
