// tools/tool_version.cpp: the "--version" answer shared by the command-line tools.
#include "tools/tool_version.h"

#include <cstdio>

// KORVAN_VERSION comes from project(korvan VERSION ...) in CMakeLists.txt, given to this file only,
// so that a new version rebuilds one small file.
void print_tool_version(const char* tool)
{
    std::printf("%s %s\n", tool, KORVAN_VERSION);
}
