// tools/capture/capture_args.cpp: reading korvan-capture's command line into what to capture and where.
#include "tools/capture/capture_args.h"

#include <cstring>


// Turns the argument vector into a checked CaptureRequest, or a one-line reason, without opening a
// file. parse_capture_args first gathers the raw option texts, then checks how they combine, and
// only then converts them, so an error in the combination is told before one in a number.
// read_seconds wraps parse_seconds and words its failures; parse_count does the same kind of
// reading for the frame rate. The number parsers write their result only on success, so the
// defaults set at the start stand for options that are not given.
void print_capture_usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: korvan-capture [--fps N] [--from SECONDS] [--to SECONDS] [--renderer R]\n"
                 "                      --out PATH\n"
                 "       korvan-capture [--fps N] [--from SECONDS] [--to SECONDS] [--renderer R]\n"
                 "                      --dry-run\n"
                 "       korvan-capture [--renderer R] --at SECONDS --out FILE.png\n"
                 "\n"
                 "Draws the show from the data files in the working folder, with no window or\n"
                 "display, frame by frame at its own moments: frame k at k * 1000 / N ms\n"
                 "(rounded down), for every such moment from --from up to, not including, --to.\n"
                 "\n"
                 "  --fps N        frames a second, 1 to %u (default 60)\n"
                 "  --from, --to   the part of the show, in seconds from 0 to its end (58 s, or\n"
                 "                 the length show.json gives; default all)\n"
                 "  --out X.mp4    an H.264 video with music.mp3 as its sound, cut to the same\n"
                 "                 part (made by ffmpeg; silent when music.mp3 is missing or\n"
                 "                 cannot be decoded)\n"
                 "  --out FOLDER   PNG pictures FOLDER/frame-00000.png, frame-00001.png, ...\n"
                 "                 (the folder is made if it does not exist)\n"
                 "  --dry-run      render and read every frame but keep none (to time it)\n"
                 "  --at SECONDS   one picture of that moment, saved as PNG\n"
                 "  --renderer R   cpu (default): the CPU point renderer; gl: OpenGL, through\n"
                 "                 the system's driver; both draw the same pixels\n"
                 "  --version      print the version\n",
                 highest_fps);
}

// Reads by hand in whole numbers: "17.1259" gives whole 17, thousandths 125 and beyond set, so
// 17125 ms. Either side of the point may be empty ("5." and ".5" are read), but not both. ms is
// left untouched unless the result is ok.
NumberResult parse_seconds(const char* text, uint32_t max_ms, uint32_t& ms)
{
    bool negative = *text == '-';
    const char* c = negative ? text + 1 : text;
    int digits = 0;
    uint64_t whole = 0;  // held below 10^7 so that it cannot overflow; past 58 it is out anyway
    // Digits past the cap are still stepped over and counted, so a very long number ends as out of
    // range rather than as not a number.
    for (; *c >= '0' && *c <= '9'; ++c, ++digits)
        whole = whole < 1000000 ? whole * 10 + uint64_t(*c - '0') : whole;
    uint64_t thousandths = 0;
    bool beyond = false;  // a non-zero digit past the thousandths
    if (*c == '.') {
        ++c;
        for (int place = 0; *c >= '0' && *c <= '9'; ++c, ++place, ++digits) {
            if (place < 3)
                thousandths += uint64_t(*c - '0') * (place == 0 ? 100u : place == 1 ? 10u : 1u);
            else if (*c != '0')
                beyond = true;
        }
    }
    // Catches an empty text, a lone "-" or ".", and anything left after the number, such as "12s"
    // or "1.2.3".
    if (digits == 0 || *c != '\0')
        return NumberResult::not_a_number;
    uint64_t total = whole * 1000 + thousandths;
    bool zero = total == 0 && !beyond;  // "-0" is the start of the show too
    // The dropped digits still count at both ends. With max_ms 58000, "58.0000" is accepted but
    // "58.0004" is not, though both total 58000; "-0.0004" totals 0 but is below the start, so it
    // is refused too.
    if ((negative && !zero) || total > max_ms || (total == max_ms && beyond))
        return NumberResult::out_of_range;
    ms = uint32_t(total);
    return NumberResult::ok;
}

// Takes digits only, so a sign or a point makes the text not a number. "060" reads as 60, and "0"
// is a number but out of range.
NumberResult parse_count(const char* text, uint32_t highest, uint32_t& count)
{
    const char* c = text;
    uint64_t value = 0;
    // Stops growing once past highest, which keeps value from overflowing however many digits
    // follow: with highest 1000, "1000000" stays at 10000 and is refused below.
    for (; *c >= '0' && *c <= '9'; ++c)
        value = value <= highest ? value * 10 + uint64_t(*c - '0') : value;
    if (c == text || *c != '\0')
        return NumberResult::not_a_number;
    if (value < 1 || value > highest)
        return NumberResult::out_of_range;
    count = uint32_t(value);
    return NumberResult::ok;
}

// Ignores ASCII case in text only, so tail must be given in lower case: "Clip.MP4" ends with
// ".mp4".
static bool ends_with(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    // Without this check the subtraction in the index below would wrap around for a text shorter
    // than tail.
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = text[text.size() - n + i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (a != tail[i])
            return false;
    }
    return true;
}

// For messages: %g drops trailing zeros, so 58000 gives "58" and 17500 gives "17.5".
static std::string seconds_text(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// On failure, why names the option and quotes the text as typed, and ms keeps its earlier value.
static bool read_seconds(const char* option, const char* text, uint32_t length_ms, std::string& why,
                         uint32_t& ms)
{
    switch (parse_seconds(text, length_ms, ms)) {
    case NumberResult::ok: return true;
    case NumberResult::not_a_number:
        why = std::string(option) + " needs a number of seconds, like 12 or 17.5, not \"" + text +
              "\"";
        return false;
    case NumberResult::out_of_range:
        why = std::string(option) + " " + text + " is outside the show (0 to " +
              seconds_text(length_ms) + " seconds)";
        return false;
    }
    return false;
}

ArgsResult parse_capture_args(int argc, const char* const* argv, uint32_t length_ms,
                              CaptureRequest& request, std::string& why)
{
    request = CaptureRequest{};
    // The default end depends on the show, so it cannot be a member initialiser like the others.
    request.to_ms = length_ms;
    // A null pointer means the option was not given. The texts are kept until the whole line is
    // read, so the order of the options does not matter.
    const char* at = nullptr;
    const char* fps = nullptr;
    const char* from = nullptr;
    const char* to = nullptr;
    const char* out = nullptr;
    const char* renderer = nullptr;
    bool dry_run = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char** value = nullptr;
        // Arguments are taken left to right, so help or version wins over mistakes after it, but
        // not over one before it.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"))
            return ArgsResult::help;
        if (!std::strcmp(arg, "--version"))
            return ArgsResult::version;
        if (!std::strcmp(arg, "--dry-run")) {
            dry_run = true;
            continue;
        }
        if (!std::strcmp(arg, "--at"))
            value = &at;
        else if (!std::strcmp(arg, "--fps"))
            value = &fps;
        else if (!std::strcmp(arg, "--from"))
            value = &from;
        else if (!std::strcmp(arg, "--to"))
            value = &to;
        else if (!std::strcmp(arg, "--out"))
            value = &out;
        else if (!std::strcmp(arg, "--renderer"))
            value = &renderer;
        else {
            why = std::string("unknown argument \"") + arg + "\"";
            return ArgsResult::bad;
        }
        // The next argument is taken as the value whatever it looks like: in "--out --help" the
        // path is "--help". When an option is repeated, the last value stands.
        if (i + 1 >= argc) {
            why = std::string(arg) + " needs a value";
            return ArgsResult::bad;
        }
        *value = argv[++i];
    }
    // Checked ahead of the split between a still and a range, since both take a renderer. "cpu"
    // needs no assignment because it is the request's default.
    if (renderer) {
        if (!std::strcmp(renderer, "gl")) {
            request.renderer = FramePath::gl;
        } else if (std::strcmp(renderer, "cpu")) {
            why = std::string("--renderer is cpu or gl, not \"") + renderer + "\"";
            return ArgsResult::bad;
        }
    }

    if (at) {
        if (fps || from || to || dry_run) {
            why = "--at takes one picture; it goes with --out and --renderer only";
            return ArgsResult::bad;
        }
        if (!out) {
            why = "--at needs --out FILE.png";
            return ArgsResult::bad;
        }
        if (!read_seconds("--at", at, length_ms, why, request.at_ms))
            return ArgsResult::bad;
        request.output = CaptureOutput::still;
        request.path = out;
        return ArgsResult::capture;
    }

    // True when both or neither are given: exactly one of --dry-run and --out must say where the
    // frames go.
    if (dry_run == bool(out)) {
        why = dry_run ? "--dry-run keeps nothing; leave out --out" : "--out PATH is needed";
        return ArgsResult::bad;
    }
    if (fps) {
        switch (parse_count(fps, highest_fps, request.fps)) {
        case NumberResult::ok: break;
        case NumberResult::not_a_number:
            why = std::string("--fps needs a whole number of frames a second, not \"") + fps + "\"";
            return ArgsResult::bad;
        case NumberResult::out_of_range:
            why = "--fps must be from 1 to " + std::to_string(highest_fps);
            return ArgsResult::bad;
        }
    }
    if (from && !read_seconds("--from", from, length_ms, why, request.from_ms))
        return ArgsResult::bad;
    if (to && !read_seconds("--to", to, length_ms, why, request.to_ms))
        return ArgsResult::bad;
    // Equal ends are refused as well, since the range leaves out its end. Without --to, a --from
    // at the show's very end lands here, and the message gives that end instead of an option the
    // user never typed.
    if (request.from_ms >= request.to_ms) {
        why = to ? "--from must come before --to"
                 : "--from must come before the end (" + seconds_text(length_ms) + " s)";
        return ArgsResult::bad;
    }
    if (dry_run) {
        request.output = CaptureOutput::nothing;
        return ArgsResult::capture;
    }
    request.path = out;
    // An empty argument is still a non-null pointer, so it passed the earlier test for --out.
    if (request.path.empty()) {
        why = "--out needs a path";
        return ArgsResult::bad;
    }
    // The ending alone picks the output. Any name other than .mp4 or .png is taken as a folder,
    // even one like "clip.mov".
    if (ends_with(request.path, ".mp4"))
        request.output = CaptureOutput::video;
    else if (ends_with(request.path, ".png")) {
        why = "one picture needs --at SECONDS; a range goes to a .mp4 file or a folder";
        return ArgsResult::bad;
    } else
        request.output = CaptureOutput::frames;
    return ArgsResult::capture;
}
