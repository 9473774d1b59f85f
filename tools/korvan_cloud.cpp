// tools/korvan_cloud.cpp: describes cloud files and scans, and converts LAS, PLY, PCD, PTS and
// XYZ/CSV point clouds to cloud files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cloudio/cloud_convert.h"
#include "cloudio/cloud_info.h"
#include "tools/tool_version.h"

static const unsigned long long large_input_bytes = 32ull << 20;

static void print_usage(std::FILE* to)
{
    std::fprintf(to,
        "usage: korvan-cloud info FILE\n"
        "       korvan-cloud convert [OPTIONS] IN OUT.bin\n"
        "\n"
        "info     describes a cloud file (FILE ending in .bin): point count, point offset,\n"
        "         bounds, colour range and whether the show can use it. Exit code 0: a valid\n"
        "         cloud, 1: not a valid cloud (the reason is printed), 2: the file cannot be\n"
        "         read. On a scan it prints the format, point count, bounds and colour fields.\n"
        "\n"
        "convert  turns a scan into the show's cloud file. The format is known by content:\n"
        "         LAS 1.0-1.4, uncompressed or LASzip-compressed (LAZ, COPC), PLY (ascii or\n"
        "         binary), PCD (ascii, binary, binary_compressed), PTS, or XYZ/CSV text\n"
        "         (\"x y z\" or \"x y z r g b\" per line). OUT.bin is replaced only when the\n"
        "         conversion succeeds. Exit code 0 on success, 1 on bad input or when OUT.bin\n"
        "         cannot be written.\n"
        "\n"
        "convert options:\n"
        "  --centre         move the middle of the cloud's bounds to the origin\n"
        "  --fit SIZE       scale the cloud so its largest extent is SIZE long\n"
        "  --z-up           the input has +Z up: turn it so that up is the show's -Y\n"
        "  --max-points N   keep at most N points, spread evenly over the file\n"
        "  --progress       always draw the progress bar (normally only for inputs over\n"
        "                   32 MiB when standard error is a terminal)\n"
        "  --quiet          never draw the progress bar\n"
        "\n"
        "  --help           show this text\n"
        "  --version        print the version\n");
}

static int usage_error(const std::string& what)
{
    std::fprintf(stderr, "korvan-cloud: %s\n(korvan-cloud --help explains the commands)\n",
                 what.c_str());
    return 2;
}

static bool parse_positive(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && value > 0;
}

static bool parse_count(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    if (*text == '-')
        return false;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value > 0;
}

static int run_convert(int argc, char** argv)
{
    ConvertOptions options;
    bool quiet = false;
    const char* files[2] = {nullptr, nullptr};
    int file_count = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--centre" || arg == "--center") {
            options.centre = true;
        } else if (arg == "--z-up") {
            options.z_up = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--fit") {
            if (!has_value || !parse_positive(argv[++i], options.fit_size))
                return usage_error("--fit needs a size greater than 0, such as --fit 4");
        } else if (arg == "--max-points") {
            unsigned long long n = 0;
            if (!has_value || !parse_count(argv[++i], n))
                return usage_error("--max-points needs a whole number greater than 0");
            options.max_points = n;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg);
        } else if (file_count < 2) {
            files[file_count++] = argv[i];
        } else {
            return usage_error("convert takes two files, IN and OUT.bin; unexpected " + arg);
        }
    }
    if (file_count != 2)
        return usage_error("convert needs an input file and an output file");
    struct stat status;
    if (!options.progress && !quiet && isatty(STDERR_FILENO) && stat(files[0], &status) == 0 &&
        (unsigned long long)status.st_size >= large_input_bytes)
        options.progress = true;
    if (quiet)
        options.progress = false;

    ConvertReport report;
    std::string error;
    if (!convert_cloud(files[0], files[1], options, report, error)) {
        std::fprintf(stderr, "korvan-cloud: %s\n", error.c_str());
        std::fprintf(stderr, "korvan-cloud: nothing was written to %s\n", files[1]);
        return 1;
    }
    std::printf("wrote %s: %llu points", files[1], (unsigned long long)report.points_written);
    if (report.points_written != report.points_read)
        std::printf(" of the %llu read", (unsigned long long)report.points_read);
    std::printf("\n");
    for (const std::string& note : report.notes)
        std::fprintf(stderr, "korvan-cloud: %s\n", note.c_str());
    if (report.points_withheld > 0)
        std::printf("left out %llu points that the file flags as withheld\n",
                    (unsigned long long)report.points_withheld);
    if (report.points_skipped > 0)
        std::printf("left out %llu points whose position is not a finite number\n",
                    (unsigned long long)report.points_skipped);
    if (report.points_written > 0)
        std::printf("bounds: x %g to %g, y %g to %g, z %g to %g\n", report.low[0],
                    report.high[0], report.low[1], report.high[1], report.low[2],
                    report.high[2]);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            print_tool_version("korvan-cloud");
            return 0;
        }
    if (command == "info") {
        if (argc != 3)
            return usage_error("info takes exactly one file");
        return describe_any_file(argv[2], stdout, stderr);
    }
    if (command == "convert")
        return run_convert(argc, argv);
    return usage_error("unknown command \"" + command + "\"");
}
