// app/display_watchdog.cpp: switches the show's screen to 1280 x 720 and puts the previous mode back
// once the show's process is gone, however it ended.
//
// Started by the show as `korvan-display-watchdog X Y`, where (X, Y) is the show window's origin in
// root coordinates. Standard input is a pipe that only the show holds open for writing: it reaches
// its end when the show's process is gone (exit, signal, SIGKILL or crash alike). Standard output
// is a pipe on which one character answers the show:
//   's'  the screen was switched to 1280 x 720; the previous mode comes back when the show is gone
//   'k'  the screen already shows 1280 x 720; nothing was changed and nothing will be
//   'n'  no 1280 x 720 mode on that screen, or no way to switch it; nothing was changed
// The mode is changed with XRandR on the CRTC that shows the window's origin. XRandR never changes
// the colour depth, so the switched mode keeps the screen's current depth.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr int wanted_width = 1280;
constexpr int wanted_height = 720;

// What one CRTC shows, enough to set it again.
struct CrtcSetting {
    RRCrtc crtc = 0;
    RRMode mode = None;
    int x = 0;
    int y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
};

// The screen's size in pixels and millimetres.
struct ScreenSize {
    int width = 0;
    int height = 0;
    int mm_width = 0;
    int mm_height = 0;
};

bool same_size(const ScreenSize& a, const ScreenSize& b)
{
    return a.width == b.width && a.height == b.height;
}

// A failed request is never fatal: the watchdog must live on to restore the mode.
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

// The server is gone, and with it any mode that could be restored.
int leave_on_lost_server(Display*)
{
    _exit(0);
}

void answer(char reply)
{
    ssize_t written;
    do {
        written = write(STDOUT_FILENO, &reply, 1);
    } while (written < 0 && errno == EINTR);
}

// Keeps the watchdog alive through the signals that end the show: Ctrl+C and a closed terminal
// reach the whole process group and session, and a TERM sent to both must not stop the restore.
void ignore_ending_signals()
{
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(signal_number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
}

// Blocks until every writer of standard input is gone.
void wait_for_show_to_end()
{
    char sink[64];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, sink, sizeof sink);
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

bool read_number(const char* text, int& value)
{
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < -32768 || parsed > 32767)
        return false;
    value = int(parsed);
    return true;
}

const XRRModeInfo* find_mode_info(const XRRScreenResources* resources, RRMode mode)
{
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == mode)
            return &resources->modes[i];
    return nullptr;
}

bool swaps_axes(Rotation rotation)
{
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// The size a mode takes on screen under a rotation.
void shown_size(const XRRModeInfo& mode, Rotation rotation, int& width, int& height)
{
    width = int(swaps_axes(rotation) ? mode.height : mode.width);
    height = int(swaps_axes(rotation) ? mode.width : mode.height);
}

bool output_offers(Display* display, XRRScreenResources* resources, RROutput output, RRMode mode)
{
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    if (!info)
        return false;
    bool offered = std::find(info->modes, info->modes + info->nmode, mode) != info->modes + info->nmode;
    XRRFreeOutputInfo(info);
    return offered;
}

// The first mode, in the first output's order of preference, that shows exactly 1280 x 720 under
// the CRTC's rotation and that every output on the CRTC offers; None when there is none.
RRMode find_wanted_mode(Display* display, XRRScreenResources* resources, const CrtcSetting& setting)
{
    if (setting.outputs.empty())
        return None;
    XRROutputInfo* first = XRRGetOutputInfo(display, resources, setting.outputs[0]);
    if (!first)
        return None;
    RRMode found = None;
    for (int i = 0; i < first->nmode && found == None; ++i) {
        const XRRModeInfo* mode = find_mode_info(resources, first->modes[i]);
        if (!mode)
            continue;
        int width = 0;
        int height = 0;
        shown_size(*mode, setting.rotation, width, height);
        if (width != wanted_width || height != wanted_height)
            continue;
        bool everywhere = true;
        for (size_t k = 1; k < setting.outputs.size(); ++k)
            everywhere = everywhere && output_offers(display, resources, setting.outputs[k], mode->id);
        if (everywhere)
            found = mode->id;
    }
    XRRFreeOutputInfo(first);
    return found;
}

// The active CRTC whose picture holds the point (x, y), with its size on screen.
bool find_crtc_at(Display* display, XRRScreenResources* resources, int x, int y, CrtcSetting& setting,
                  int& width, int& height)
{
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info)
            continue;
        bool holds = info->mode != None && x >= info->x && y >= info->y &&
                     x < info->x + int(info->width) && y < info->y + int(info->height);
        if (holds) {
            setting.crtc = resources->crtcs[i];
            setting.mode = info->mode;
            setting.x = info->x;
            setting.y = info->y;
            setting.rotation = info->rotation;
            setting.outputs.assign(info->outputs, info->outputs + info->noutput);
            width = int(info->width);
            height = int(info->height);
        }
        XRRFreeCrtcInfo(info);
        if (holds)
            return true;
    }
    return false;
}

// The smallest screen that holds every active CRTC, with the one switched CRTC at its new size.
ScreenSize screen_for(Display* display, XRRScreenResources* resources, RRCrtc switched, int switched_width,
                      int switched_height, const ScreenSize& current)
{
    ScreenSize size;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info)
            continue;
        if (info->mode != None) {
            bool is_switched = resources->crtcs[i] == switched;
            int width = is_switched ? switched_width : int(info->width);
            int height = is_switched ? switched_height : int(info->height);
            size.width = std::max(size.width, info->x + width);
            size.height = std::max(size.height, info->y + height);
        }
        XRRFreeCrtcInfo(info);
    }
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &min_width, &min_height, &max_width,
                              &max_height)) {
        size.width = std::clamp(size.width, min_width, max_width);
        size.height = std::clamp(size.height, min_height, max_height);
    }
    // The same dots per millimetre as before.
    size.mm_width = current.width > 0 ? int(long(current.mm_width) * size.width / current.width) : 0;
    size.mm_height = current.height > 0 ? int(long(current.mm_height) * size.height / current.height) : 0;
    return size;
}

// Asked of the server each time: Xlib's own screen size is the one the connection started with.
ScreenSize current_screen(Display* display)
{
    int screen = DefaultScreen(display);
    ScreenSize size{DisplayWidth(display, screen), DisplayHeight(display, screen), DisplayWidthMM(display, screen),
                    DisplayHeightMM(display, screen)};
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth)) {
        size.width = int(width);
        size.height = int(height);
    }
    return size;
}

bool set_crtc(Display* display, const CrtcSetting& setting, RRMode mode)
{
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return false;
    Status status = XRRSetCrtcConfig(display, resources, setting.crtc, CurrentTime, setting.x, setting.y, mode,
                                     setting.rotation, const_cast<RROutput*>(setting.outputs.data()),
                                     int(setting.outputs.size()));
    XRRFreeScreenResources(resources);
    return status == RRSetConfigSuccess;
}

void set_screen(Display* display, const ScreenSize& size)
{
    XRRSetScreenSize(display, DefaultRootWindow(display), size.width, size.height, size.mm_width, size.mm_height);
}

// Sets the CRTC at (x, y) to 1280 x 720 and fits the screen to it: the screen grows first where the
// new mode needs room, and shrinks only once the CRTC has its new size, so every step is valid.
char switch_mode(Display* display, int x, int y, CrtcSetting& previous, ScreenSize& previous_screen)
{
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return 'n';
    int width = 0;
    int height = 0;
    char reply = 'n';
    if (find_crtc_at(display, resources, x, y, previous, width, height)) {
        if (width == wanted_width && height == wanted_height) {
            reply = 'k';
        } else if (RRMode wanted = find_wanted_mode(display, resources, previous); wanted != None) {
            previous_screen = current_screen(display);
            ScreenSize switched = screen_for(display, resources, previous.crtc, wanted_width, wanted_height,
                                             previous_screen);
            ScreenSize room{std::max(switched.width, previous_screen.width),
                            std::max(switched.height, previous_screen.height), previous_screen.mm_width,
                            previous_screen.mm_height};
            XGrabServer(display);
            if (!same_size(room, previous_screen))
                set_screen(display, room);
            if (set_crtc(display, previous, wanted)) {
                reply = 's';
                if (!same_size(switched, room))
                    set_screen(display, switched);
            } else if (!same_size(room, previous_screen)) {
                set_screen(display, previous_screen);
            }
            XUngrabServer(display);
            XSync(display, False);
        }
    }
    XRRFreeScreenResources(resources);
    return reply;
}

// Puts the CRTC and the screen size back as they were before the switch.
void restore_mode(Display* display, const CrtcSetting& previous, const ScreenSize& previous_screen)
{
    ScreenSize now = current_screen(display);
    ScreenSize room{std::max(now.width, previous_screen.width), std::max(now.height, previous_screen.height),
                    previous_screen.mm_width, previous_screen.mm_height};
    XGrabServer(display);
    if (!same_size(room, now))
        set_screen(display, room);
    set_crtc(display, previous, previous.mode);
    if (!same_size(previous_screen, room))
        set_screen(display, previous_screen);
    XUngrabServer(display);
    XSync(display, False);
}

}  // namespace

int main(int argc, char** argv)
{
    ignore_ending_signals();
    int x = 0;
    int y = 0;
    if (argc != 3 || !read_number(argv[1], x) || !read_number(argv[2], y)) {
        answer('n');
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(leave_on_lost_server);
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!display || !XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
        answer('n');
        return 0;
    }

    CrtcSetting previous;
    ScreenSize previous_screen;
    char reply = switch_mode(display, x, y, previous, previous_screen);
    answer(reply);
    if (reply != 's')
        return 0;
    wait_for_show_to_end();
    restore_mode(display, previous, previous_screen);
    return 0;
}
