// tools/tool_version.h: the "--version" answer shared by the command-line tools.
#pragma once

// Prints "TOOL VERSION" on standard output, VERSION being the project's version.
void print_tool_version(const char* tool);
