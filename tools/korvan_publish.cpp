// tools/korvan_publish.cpp: writes a show's folder out as a web site any static host can serve.
#include <cstdio>
#include <cstring>
#include <string>

#include "system/tool_arguments.h"
#include "tools/publish/publish_site.h"
#include "tools/tool_version.h"

// Turns the command line into one call of publish_site. main hands the arguments to run_tool,
// which sorts them into options and two folders, asks find_page_folder for the installed page and
// passes all of it on. Exit status 0 means done, or help or version shown; 1 means the page was
// not found or publishing failed; 2 means wrong arguments, with the usage text sent to stderr
// instead of stdout.
static void print_usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: korvan-publish [--force] DIR OUT\n"
                 "\n"
                 "Writes into the folder OUT a web site that plays the show of DIR in a browser:\n"
                 "the page and its modules, DIR's tokyo.bin, tower.bin, logo.png and music.mp3\n"
                 "(the default one for any DIR lacks; the clouds gzipped) and a poster. Any static\n"
                 "web server can host OUT. OUT is written whole or not at all; files of the site\n"
                 "already in OUT are kept unless --force is given.\n"
                 "\n"
                 "  --force   replace the site's files already in OUT\n"
                 "  --help    show this text\n"
                 "  --version print the version\n");
}

// The path without the separators it may end in, so that the folder beside it is beside it.
static std::string without_trailing_separators(std::string path)
{
    // A path of one character is left alone, so "/" stays the root instead of becoming empty:
    // "site//" gives "site" and "///" gives "/".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

static int run_tool(int argc, char** argv)
{
    bool force = false;
    const char* folders[2] = {nullptr, nullptr};
    int given = 0;
    // Arguments are taken strictly from left to right, so --force may stand before, between or
    // after the folders, while a bad argument ahead of --help still ends in status 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            print_tool_version("korvan-publish");
            return 0;
        }
        if (!std::strcmp(argv[i], "--force")) {
            // The test given == 2 also keeps the store below inside folders[2]. An empty argument
            // is refused, and a folder whose name begins with a dash has to be given as "./-name".
            force = true;
        } else if (argv[i][0] == '-' || given == 2 || !argv[i][0]) {
            std::fprintf(stderr, "korvan-publish: unexpected argument '%s'\n\n", argv[i]);
            print_usage(stderr);
            return 2;
        } else {
            folders[given++] = argv[i];
        }
    }
    if (given != 2) {
        std::fprintf(stderr, "korvan-publish: give the show's folder DIR and the site's folder OUT\n\n");
        print_usage(stderr);
        return 2;
    }
    std::string page, looked, why;
    if (!find_page_folder(page, looked)) {
        std::fprintf(stderr, "korvan-publish: the page is not installed (looked in %s)\n",
                     looked.c_str());
        return 1;
    }
    std::string out = without_trailing_separators(folders[1]);
    if (!publish_site(folders[0], page, out, force, why)) {
        std::fprintf(stderr, "korvan-publish: %s\n", why.c_str());
        return 1;
    }
    std::printf("wrote the site %s: serve it with any static web server\n", out.c_str());
    return 0;
}

int main(int argc, char** argv)
{
    // This local has to outlive run_tool, which reads the argument pointers held in it.
    ToolArguments arguments = tool_arguments(argc, argv);
    return run_tool(arguments.argc(), arguments.argv.data());
}
