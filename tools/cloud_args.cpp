// tools/cloud_args.cpp: the convert options' values: numbers, lists, boxes and names.
#include "tools/cloud_args.h"

#include <cmath>
#include <cstring>

#include "cloudio/core/las_classes.h"
#include "cloudio/core/text_fields.h"

// Option values are read as the scan readers read numbers, whatever the locale; nan and the
// infinities are no option's value.
static bool parse_finite(const std::string& text, double& value)
{
    return parse_number(text, value) && std::isfinite(value);
}

static bool parse_positive(const std::string& text, double& value)
{
    return parse_finite(text, value) && value > 0;
}

// Keeps empty parts: "1,,2" gives "1", "" and "2", and an empty text gives one empty part, so the
// result holds at least one string.
static std::vector<std::string> split_commas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Stops at the first part that is not a finite number, with values holding those before it. How
// many numbers are wanted is for the caller to check.
static bool parse_numbers(const std::string& text, std::vector<double>& values)
{
    values.clear();
    for (const std::string& part : split_commas(text)) {
        double v;
        if (!parse_finite(part, v))
            return false;
        values.push_back(v);
    }
    return true;
}

static bool parse_crop(const std::string& text, CropBox& box, std::string& why)
{
    std::vector<double> v;
    if (!parse_numbers(text, v) || (v.size() != 4 && v.size() != 6)) {
        why = "--crop needs four numbers XMIN,YMIN,XMAX,YMAX or six XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX, "
              "not \"" + text + "\"";
        return false;
    }
    box.on = true;
    // With four numbers the box bounds x and y only, and low[2] and high[2] are not set here.
    box.with_z = v.size() == 6;
    size_t axes = box.with_z ? 3 : 2;
    for (size_t i = 0; i < axes; ++i) {
        // All the minimums come before the maximums. For "0,0,10,5" axes is 2, so x runs from v[0]
        // = 0 to v[2] = 10 and y from v[1] = 0 to v[3] = 5.
        box.low[i] = v[i];
        box.high[i] = v[axes + i];
        // Equal bounds pass and give a box with no thickness on that axis.
        if (box.low[i] > box.high[i]) {
            why = std::string("--crop ") + text + " is inside out: its " + "xyz"[i] + " minimum is " +
                  "above its maximum";
            return false;
        }
    }
    return true;
}

// Tries each part as a number first and as a name second. Nothing is cleared here, so marks add up
// within a list and from one --classes to the next.
static bool parse_classes(const std::string& text, ConvertOptions& options, std::string& why)
{
    options.class_list = true;
    for (const std::string& part : split_commas(text)) {
        uint64_t number = 0;
        // A number above 255 would index past the class codes, so it goes on to the name lookup
        // instead, and the error is given when that finds nothing.
        if (parse_count(part, number) && number <= 255) {
            options.kept_classes[number] = true;
            continue;
        }
        if (!mark_named_classes(part, options.kept_classes)) {
            why = "--classes: unknown class \"" + part + "\" (a number from 0 to 255, or ground, "
                  "vegetation, building, water, road, bridge, rail, noise, unclassified, ...)";
            return false;
        }
    }
    return true;
}

static bool parse_colour(const std::string& text, ColourMode& mode, std::string& why)
{
    if (text == "rgb")
        mode = ColourMode::rgb;
    else if (text == "intensity")
        mode = ColourMode::intensity;
    else if (text == "height")
        mode = ColourMode::height;
    else if (text == "class")
        mode = ColourMode::classes;
    else {
        why = "--colour: unknown colour \"" + text + "\" (rgb, intensity, height or class)";
        return false;
    }
    return true;
}

// The options that take a value, and what to say when it is missing or malformed (the lists
// and names say more about their own mistakes).
static const struct {
    const char* option;
    const char* needs;
} valued_options[] = {
    {"--fit", "--fit needs a size greater than 0, such as --fit 4"},
    {"--max-points", "--max-points needs a whole number greater than 0"},
    {"--spacing", "--spacing needs a cube side greater than 0, in the inputs' units, such as "
                  "--spacing 0.5"},
    {"--crop", "--crop needs XMIN,YMIN,XMAX,YMAX (or six numbers with z)"},
    {"--classes", "--classes needs a list such as 2,6 or ground,building"},
    {"--colour", "--colour needs rgb, intensity, height or class"},
    {"--color", "--colour needs rgb, intensity, height or class"},
    {"--turn", "--turn needs an angle in degrees, such as --turn 30 or --turn -90"},
    {"--offset", "--offset needs three numbers X,Y,Z in the show's units, such as "
                 "--offset 0,0.8,-2"},
};

// Also decides whether an argument is an option with a value: null means it is a plain flag, a
// file name or unknown, and parse_convert_args goes on to test for those.
static const char* value_needed(const std::string& arg)
{
    for (const auto& v : valued_options)
        if (arg == v.option)
            return v.needs;
    return nullptr;
}

static bool take_value(const std::string& arg, const std::string& value, ConvertOptions& options,
                       std::string& why)
{
    // Sets the general message first, so that a branch with nothing more to say can simply return
    // false. parse_crop, parse_classes and parse_colour replace it with their own. It stays in why
    // after a success too, so why means something only when the result is false.
    why = value_needed(arg);
    if (arg == "--fit")
        return parse_positive(value, options.fit_size);
    if (arg == "--max-points") {
        uint64_t n = 0;
        // Zero is refused because parse_convert_args reads max_points == 0 as no limit given.
        bool ok = parse_count(value, n) && n > 0;
        options.max_points = n;
        return ok;
    }
    if (arg == "--spacing")
        return parse_positive(value, options.spacing);
    if (arg == "--crop") {
        options.crop_text = value;
        return parse_crop(value, options.crop, why);
    }
    if (arg == "--classes") {
        options.classes_text = value;
        return parse_classes(value, options, why);
    }
    if (arg == "--colour" || arg == "--color")
        return parse_colour(value, options.colour, why);
    if (arg == "--turn")
        return parse_finite(value, options.turn_degrees);
    // Only --offset gets this far: the caller passes nothing but options from the table, and the
    // others have returned above. A new entry in the table needs its own branch before this line,
    // or its value would be read as an offset.
    std::vector<double> v;
    if (!parse_numbers(value, v) || v.size() != 3)
        return false;
    for (int k = 0; k < 3; ++k)
        options.offset[k] = v[size_t(k)];
    return true;
}

// Fills the request in one pass over the arguments and then checks how the options fit together.
// On failure the request may be partly filled. A repeated option with a single value keeps the
// last one given.
bool parse_convert_args(int argc, char** argv, int first, ConvertRequest& request,
                        std::string& why)
{
    ConvertOptions& options = request.options;
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (const char* needs = value_needed(arg)) {
            if (i + 1 >= argc) {
                why = needs;
                return false;
            }
            // The next argument is the value whatever it looks like, so in "--turn -90" the -90 is
            // an angle and not an unknown option.
            if (!take_value(arg, argv[++i], options, why))
                return false;
        } else if (arg == "--centre" || arg == "--center") {
            options.centre = true;
        } else if (arg == "--z-up") {
            options.z_up = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--quiet") {
            request.quiet = true;
        } else if (arg == "--even") {
            options.even = true;
        } else if (arg == "--keep-noise") {
            options.keep_noise = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Only arguments longer than one character get here, so a lone "-" counts as a file
            // name.
            why = "unknown option " + arg;
            return false;
        } else {
            files.push_back(arg);
        }
    }
    // These checks wait until the loop is done, so the order of the options on the command line
    // does not matter.
    if (options.even && options.max_points == 0) {
        why = "--even needs --max-points N: it finds the spacing that leaves at most N points";
        return false;
    }
    if (options.even && options.spacing > 0) {
        why = "--even and --spacing both set the spacing; give one of them";
        return false;
    }
    if (files.size() < 2) {
        why = "convert needs at least one input file and an output file";
        return false;
    }
    // The last file is the output and the rest are inputs, in the order given: "a.las b.las
    // out.bin" reads two files and writes out.bin. The count check above ensures that an input is
    // left after the pop.
    request.output = files.back();
    files.pop_back();
    request.inputs = files;
    return true;
}
