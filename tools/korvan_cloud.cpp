// tools/korvan_cloud.cpp: describes cloud files and scans, and converts LAS, E57, PLY, PCD, PTS
// and XYZ/CSV point clouds (one or several, filtered, thinned and placed) to cloud files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cloudio/convert/cloud_convert.h"
#include "cloudio/info/cloud_info.h"
#include "cloudio/place/clearance_lines.h"
#include "cloudio/plan/cloud_plan.h"
#include "system/file_system.h"
#include "system/tool_arguments.h"
#include "tools/cloud_args.h"
#include "tools/tool_version.h"

// main hands the arguments to run_tool, which picks a command by the first word and returns that
// command's result as the exit code. Reading the scans, converting and drawing are left to the
// cloudio functions, while this code checks arguments, decides on the progress bar and words the
// messages. run_convert fills a request, passes it to convert_cloud and then reads the
// ConvertReport line by line, so the report is printed only after a successful conversion. Results
// go to standard output, errors and conversion notes to standard error.
static const unsigned long long large_input_bytes = 32ull << 20;

static void print_usage(std::FILE* to)
{
    // The whole text is one printf format, so a literal percent sign has to be doubled: "1%%"
    // prints as "1%". Numbers such as 32 MiB are typed into the text, not taken from the
    // constants, so a change to large_input_bytes has to be repeated here.
    std::fprintf(to,
        "usage: korvan-cloud info FILE...\n"
        "       korvan-cloud convert [OPTIONS] IN... OUT.bin\n"
        "       korvan-cloud plan [DIR [OUT.png]]\n"
        "\n"
        "info     describes cloud files (FILE ending in .bin): point count, point offset,\n"
        "         bounds, colour range and whether the show can use it. Exit code 0: a valid\n"
        "         cloud, 1: not a valid cloud (the reason is printed), 2: the file cannot be\n"
        "         read. On a scan it prints the format, point count, bounds, colour fields,\n"
        "         (LAS) the classes and (E57) each scan with its points and pose. With several\n"
        "         files: each one, then the bounds of all the scans together, and the worst\n"
        "         exit code.\n"
        "\n"
        "convert  turns scans into the show's cloud file. The format is known by content:\n"
        "         LAS 1.0-1.4, uncompressed or LASzip-compressed (LAZ, COPC), E57 (every\n"
        "         scan, posed and merged), PLY (ascii or binary), PCD (ascii, binary,\n"
        "         binary_compressed), PTS, or XYZ/CSV text (\"x y z\" or \"x y z r g b\"\n"
        "         per line). Several inputs, of any formats, are read in the order given as\n"
        "         one cloud. OUT.bin is replaced only when the conversion succeeds. Exit\n"
        "         code 0 on success, 1 on bad input, when the filters leave no point or when\n"
        "         OUT.bin cannot be written, 2 on bad options.\n"
        "\n"
        "plan     draws DIR's tokyo.bin (default: the working folder's) from above and\n"
        "         from the side with the city scenes' camera ways, and tower.bin with the\n"
        "         tower scene's circle, into OUT.png (default plan.png); prints each\n"
        "         scene's smallest clearance above the ground and from a point, and a\n"
        "         \"warning:\" line for each stretch where a camera is under the ground or\n"
        "         inside the cloud. Exit code 0 once the picture is written, 1 when a\n"
        "         cloud cannot be read or the picture written, 2 on bad arguments.\n"
        "\n"
        "convert options, in the order they apply:\n"
        "  --crop XMIN,YMIN,XMAX,YMAX\n"
        "  --crop XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX\n"
        "                   keep the points inside the box (edges included), in the inputs'\n"
        "                   own coordinates, before any transform\n"
        "  --classes LIST   keep only these LAS classes: numbers or names, comma-separated\n"
        "                   (2,6 or ground,building; also vegetation, water, road, bridge,\n"
        "                   rail, noise, unclassified); formats without classes keep nothing\n"
        "  --keep-noise     keep noise (classes 7 and 18), which is left out by default\n"
        "  --spacing D      keep at most one point in each cube of side D (the inputs' units)\n"
        "                   of a grid from the lowest corner of the points kept so far: the\n"
        "                   first point of each cube in input order\n"
        "  --max-points N   keep at most N points, spread evenly over the inputs\n"
        "  --even           with --max-points: find the smallest --spacing (to 1%%) that\n"
        "                   leaves at most N points, for an even density\n"
        "  --z-up           the input has +Z up: turn it so that up is the show's -Y\n"
        "  --centre         move the middle of the points' bounds to the origin\n"
        "  --fit SIZE       scale the cloud so its largest extent is SIZE long\n"
        "  --turn DEGREES   turn the cloud about the show's vertical axis, from +X towards\n"
        "                   +Z (for a --z-up map: east towards north, anticlockwise seen\n"
        "                   from above)\n"
        "  --offset X,Y,Z   then move it by X,Y,Z in the show's units (-Y is up)\n"
        "                   (so: --z-up, --centre, --fit, --turn, --offset, in that order)\n"
        "  --place city     in place of --centre and --offset: the middle of what is kept\n"
        "                   at the origin, fit to 20 units (or --fit), the ground (LAS\n"
        "                   class 2, else found from the points) under the flight at\n"
        "                   Y = 1.8, lowered where a camera of the flight or the last\n"
        "                   scene would come near the ground or a point, and the turn\n"
        "                   (unless --turn is given) that needs the least lowering\n"
        "  --place tower    standing at the origin inside the tower camera's circle, about\n"
        "                   the default tower's height (or --fit)\n"
        "  --drop-outliers  leave out points with fewer than 2 others within 6 times the\n"
        "                   scan's typical spacing\n"
        "  --colour MODE    rgb: the file's colour, or a grey stretched over the scan's\n"
        "                   own intensities where it has none, or the height ramp\n"
        "                   where it has neither (the default); intensity: that grey\n"
        "                   for every point (white where there is none); height: a\n"
        "                   blue-green-gold ramp from the lowest points to the\n"
        "                   highest, which reads on black and on white; class: ground\n"
        "                   sand, vegetation green, buildings brick, water blue, the\n"
        "                   rest grey\n"
        "  --progress       always draw the progress bar (normally only for inputs over\n"
        "                   32 MiB when standard error is a terminal)\n"
        "  --quiet          never draw the progress bar\n"
        "\n"
        "  --help           show this text\n"
        "  --version        print the version\n");
}

// Prints the reason and returns exit code 2, so that a caller can write "return usage_error(...)".
// The reason often quotes what the user typed; it goes through %s, so a percent sign in it is
// printed as it stands.
static int usage_error(const std::string& what)
{
    std::fprintf(stderr, "korvan-cloud: %s\n(korvan-cloud --help explains the commands)\n",
                 what.c_str());
    return 2;
}

// Prints nothing for a count of 0, so callers can report every reason without testing first. why
// has to finish the sentence: 12 and "outside --crop" give "left out 12 points outside --crop".
static void print_left_out(unsigned long long count, const char* why)
{
    if (count > 0)
        std::printf("left out %llu points %s\n", count, why);
}

// Call it only when a placement was asked for: any target other than city is labelled "tower",
// none included.
static void print_placement(const ConvertOptions& options, const ConvertReport& report)
{
    const ScenePlacement& p = report.scene_placement;
    const char* name = options.place == PlaceTarget::city ? "city" : "tower";
    // The ground height is given in the inputs' own units and along their own vertical axis, which
    // is z with --z-up and y without it.
    std::printf("--place %s: the ground at %s = %g in the inputs' units, %s\n", name,
                options.z_up ? "z" : "y", report.ground_input, p.ground_from.c_str());
    // A turn the user gave is tested first, so it is reported as given whatever turn_chosen says;
    // when neither holds, the degrees stand without a remark.
    std::printf("--place %s: scale %g, turn %g degrees%s, then moved %g along Y\n", name,
                p.scale, p.turn_degrees,
                options.turn_given ? " (as given)"
                : p.turn_chosen ? " (chosen: the one that needs the least lowering, then keeps "
                                  "the low half of the flight farthest from the points)"
                                : "",
                p.shift_y);
    // last_scene is included, and k indexes both the default show's scenes and p.scenes, so the
    // two have to stay in the same order. Each scene's clearance line comes directly before its
    // own warnings.
    for (int k = p.first_scene; k <= p.last_scene; ++k) {
        std::printf("%s\n", clearance_line(default_show(), k, p.scenes[k]).c_str());
        for (const std::string& w : clearance_warnings(default_show(), k, p.scenes[k]))
            std::printf("%s\n", w.c_str());
    }
    // This is advice, not a failure: the cloud has already been written and run_convert still
    // returns 0.
    if (!p.clear)
        std::printf("warning: no height keeps every camera %g above the ground and %g from the "
                    "points; --turn or --fit may help (korvan-cloud plan shows where)\n",
                    ground_margin, point_margin);
}

// Parsing starts at index 2, past the program's name and the word "convert". Returns 2 for bad
// options, 1 when convert_cloud fails and 0 otherwise, warnings and notes included.
static int run_convert(int argc, char** argv)
{
    ConvertRequest request;
    std::string why;
    if (!parse_convert_args(argc, argv, 2, request, why))
        return usage_error(why);
    // A reference, not a copy: the progress setting changed below is changed in the request
    // itself.
    ConvertOptions& options = request.options;
    unsigned long long input_bytes = 0;
    // The sizes are added up only to decide on the progress bar. An input whose size cannot be had
    // counts as 0 and is no error at this point.
    for (const std::string& in : request.inputs) {
        uint64_t size = 0;
        if (regular_file_size(in, size))
            input_bytes += size;
    }
    // The total counts, not the largest file: three inputs of 12 MiB make 36 MiB and pass the
    // limit of 33,554,432 bytes. The terminal test keeps the bar out of a redirected error stream
    // unless it was asked for.
    if (!options.progress && !request.quiet && standard_error_is_terminal() &&
        input_bytes >= large_input_bytes)
        options.progress = true;
    // This comes last so that --quiet wins, even where options.progress was already true.
    if (request.quiet)
        options.progress = false;

    ConvertReport report;
    std::string error;
    // Points into request.output, so that string must not change while out is in use.
    const char* out = request.output.c_str();
    // The second message below is true only as long as convert_cloud leaves the output file alone
    // whenever it returns false.
    if (!convert_cloud(request.inputs, request.output, options, report, error)) {
        std::fprintf(stderr, "korvan-cloud: %s\n", error.c_str());
        std::fprintf(stderr, "korvan-cloud: nothing was written to %s\n", out);
        return 1;
    }
    // One line built in up to three pieces, such as "wrote a.bin: 800 points of the 1000 read";
    // the middle piece is dropped when every point read was written.
    std::printf("wrote %s: %llu points", out, (unsigned long long)report.points_written);
    if (report.points_written != report.points_read)
        std::printf(" of the %llu read", (unsigned long long)report.points_read);
    std::printf("\n");
    for (const std::string& note : report.notes)
        std::fprintf(stderr, "korvan-cloud: %s\n", note.c_str());
    print_left_out(report.points_withheld, "that the file flags as withheld");
    print_left_out(report.points_invalid, "that the file marks as having no position");
    print_left_out(report.points_skipped, "whose position is not a finite number");
    print_left_out(report.filtered.cropped, "outside --crop");
    print_left_out(report.filtered.noise,
                   "of noise (classes 7 and 18; --keep-noise keeps them)");
    print_left_out(report.filtered.unlisted, "not in --classes");
    // The spacing is taken from the report, not the options, because with --even it is found
    // during the conversion. The first printf leaves its line open: print_left_out ends it when
    // points were dropped, and since it prints nothing for 0, the last printf has to end it in
    // that case.
    if (report.spacing > 0) {
        std::printf("%s %g: ", options.even ? "--even found a spacing of" : "--spacing",
                    report.spacing);
        print_left_out(report.points_spaced_out, "in cubes already taken");
        if (report.points_spaced_out == 0)
            std::printf("no two points shared a cube\n");
    }
    if (options.drop_outliers) {
        // print_left_out takes a finished phrase, so the numbers are put in here first. The fixed
        // words take about 80 characters, which leaves ample room in 160 for the three numbers,
        // and snprintf would cut a longer text short instead of running past the end.
        char reason[160];
        std::snprintf(reason, sizeof reason, "with fewer than %zu others within %g (--drop-outliers: "
                      "%g times the typical spacing)", outlier_neighbours, report.outliers.radius,
                      outlier_radius_spacings);
        print_left_out(report.outliers.dropped, reason);
    }
    if (options.place != PlaceTarget::none)
        print_placement(options, report);
    std::printf("read the inputs %d times\n", report.passes);
    if (report.intensity_points > 0)
        std::printf("grey from intensity: stretched from %.5g (darkest) to %.5g (lightest)\n",
                    report.intensity_low, report.intensity_high);
    // Bounds describe something only when at least one point was written. %g keeps six significant
    // digits, so 1234567.8 shows as 1.23457e+06: good for a glance, not for exact coordinates.
    if (report.points_written > 0)
        std::printf("bounds: x %g to %g, y %g to %g, z %g to %g\n", report.low[0],
                    report.high[0], report.low[1], report.high[1], report.low[2],
                    report.high[2]);
    return 0;
}

// Exit code 0 (warnings included), 1 when a cloud cannot be read or the picture written, 2 on
// bad arguments.
static int run_plan(int argc, char** argv)
{
    // The program's name, "plan", a folder and a picture make four arguments, the most that plan
    // accepts.
    if (argc > 4)
        return usage_error("plan takes a folder and a picture's name at most");
    // Without this check a mistyped option would be taken for the folder or the picture. A folder
    // whose name really begins with a dash can be given as "./-name".
    for (int i = 2; i < argc; ++i)
        if (argv[i][0] == '-')
            return usage_error(std::string("plan takes no option \"") + argv[i] + "\"");
    std::string dir = argc > 2 ? argv[2] : ".";
    std::string picture = argc > 3 ? argv[3] : "plan.png";
    std::vector<std::string> lines;
    int warnings = 0;
    std::string error;
    // The lines are printed only after success, so a failed plan leaves just the error message and
    // exit code 1.
    if (!plan_show(dir, picture, lines, warnings, error)) {
        std::fprintf(stderr, "korvan-cloud: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("wrote %s\n", picture.c_str());
    return 0;
}

// Returns the process's exit code. Index 0 is the program's name, so the command is at 1 and its
// own arguments start at 2.
static int run_tool(int argc, char** argv)
{
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    // Runs before the command is looked at, so --help and --version work anywhere on the line,
    // even after an unknown command: "convert a.las --help" prints the help, converts nothing and
    // returns 0. If both are given, the first one wins.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            print_tool_version("korvan-cloud");
            return 0;
        }
    if (command == "info") {
        if (argc < 3)
            return usage_error("info needs a file");
        // The range stops before argv + argc: for "info a.bin b.bin" argc is 4 and the list holds
        // the two files at indexes 2 and 3.
        std::vector<std::string> files(argv + 2, argv + argc);
        return describe_files(files, stdout, stderr);
    }
    if (command == "convert")
        return run_convert(argc, argv);
    if (command == "plan")
        return run_plan(argc, argv);
    return usage_error("unknown command \"" + command + "\"");
}

int main(int argc, char** argv)
{
    // Kept in a named variable because run_tool works on pointers from arguments.argv, which must
    // stay alive until it returns. The count and the pointers both come from this object, not from
    // main's own parameters, so that they match.
    ToolArguments arguments = tool_arguments(argc, argv);
    return run_tool(arguments.argc(), arguments.argv.data());
}
