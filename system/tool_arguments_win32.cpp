// system/tool_arguments_win32.cpp: the arguments from the wide-character command line, in UTF-8.
#include "system/tool_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "system/wide_text_win32.h"

// Splits the wide command line and converts each argument to UTF-8, falling back on main's own
// arguments if the split fails.
ToolArguments tool_arguments(int argc, char** argv)
{
    ToolArguments arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i)
            arguments.words.push_back(utf8_from_wide(wide[i]));
        LocalFree(wide);
    } else {
        arguments.words.assign(argv, argv + argc);
    }
    // Comes after the last word is added, since a growing vector may move its strings and leave
    // argv dangling.
    point_at_words(arguments);
    return arguments;
}
