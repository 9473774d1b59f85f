// system/folders/program_folder.h: the folder that holds this program's own executable.
#pragma once

#include <string>

// The folder of the running executable (links followed), in UTF-8 with no trailing separator;
// empty when the system does not say.
std::string program_folder();
