// tools/korvan_assets.cpp: writes the show's default tower, city, logo and soundtrack.
#include <cstdio>
#include <cstring>
#include <string>

#include "content/default_content.h"
#include "system/tool_arguments.h"
#include "tools/tool_version.h"

// Reads a short command line and has write_default_content put the show's default files into a
// folder. main collects the arguments, run_tool turns them into a folder and a force flag, and its
// result is the exit code: 0 on success or after help or version, 1 when writing fails, 2 on an
// unexpected argument. The usage text goes to standard output when asked for and to standard error
// after a mistake.
static void print_usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: korvan-assets [--force] [DIR]\n"
                 "\n"
                 "Writes the show's default content into DIR (the working folder when none is\n"
                 "given): tower.bin, tokyo.bin, logo.png and music.mp3. The files come out the same,\n"
                 "byte for byte, on every run. A file that already exists is kept unless --force\n"
                 "is given.\n"
                 "\n"
                 "  --force   replace files that already exist\n"
                 "  --help    show this text\n"
                 "  --version print the version\n");
}

static int run_tool(int argc, char** argv)
{
    bool force = false;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Acts as soon as it is met, before anything is written, so "--force --help" only prints
        // the text.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            print_tool_version("korvan-assets");
            return 0;
        }
        if (!std::strcmp(argv[i], "--force")) {
            force = true;
        } else if (argv[i][0] == '-' || dir) {
            std::fprintf(stderr, "korvan-assets: unexpected argument '%s'\n\n", argv[i]);
            print_usage(stderr);
            return 2;
        } else {
            dir = argv[i];
        }
    }
    std::string why;
    if (!write_default_content(dir ? dir : ".", force, why)) {
        std::fprintf(stderr, "korvan-assets: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Must outlive run_tool, which works on pointers held in its argv.
    ToolArguments arguments = tool_arguments(argc, argv);
    return run_tool(arguments.argc(), arguments.argv.data());
}
