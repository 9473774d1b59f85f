// system/tool_arguments_posix.cpp: on POSIX systems the arguments are bytes already, passed on as they are.
#include "system/tool_arguments.h"

ToolArguments tool_arguments(int argc, char** argv)
{
    ToolArguments arguments;
    arguments.words.assign(argv, argv + argc);
    point_at_words(arguments);
    return arguments;
}
