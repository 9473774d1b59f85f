// app/display_mode_sdl.cpp: the temporary 1280 x 720 display mode on Linux, kept by a watchdog.
//
// An X server keeps whatever mode a dead client set, so the switch is left to a small watchdog
// process (app/display_watchdog.cpp) started beside the show. It switches the mode, answers on
// one pipe and then waits on another that only the show holds open; when the show's process is
// gone, by Escape, the end of the show, any signal or a crash, that pipe closes and the watchdog
// puts the previous mode back.
#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform.h"
#include "app/show_window_sdl.h"

bool display_mode_switched = false;

static constexpr char watchdog_name[] = "korvan-display-watchdog";

// The watchdog lives beside the show's executable.
static bool find_watchdog(char (&path)[PATH_MAX])
{
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || size_t(slash + 1 - path) + sizeof watchdog_name > sizeof path)
        return false;
    std::memcpy(slash + 1, watchdog_name, sizeof watchdog_name);
    return access(path, X_OK) == 0;
}

// A close-on-exec pipe whose ends are clear of standard input, output and error, so that the
// child can move them there without one overwriting the other.
static bool make_pipe(int (&ends)[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int& end : ends) {
        if (end > STDERR_FILENO)
            continue;
        int moved = fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(end);
        end = moved;
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

// In the child, between fork and exec: the show already runs other threads (the GL driver's), so
// only async-signal-safe calls are made here.
[[noreturn]] static void exec_watchdog(const char* path, char* const* arguments, int from_show, int to_show)
{
    dup2(from_show, STDIN_FILENO);
    dup2(to_show, STDOUT_FILENO);
    if (close_range(STDERR_FILENO + 1, UINT_MAX, 0) != 0)
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
            close(fd);
    execv(path, arguments);
    _exit(127);
}

void switch_display_mode()
{
    display_mode_switched = false;
    // Only an X11 window has a mode to switch; with no window there is no display to switch.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!show_window || !driver || std::strcmp(driver, "x11") != 0)
        return;
    char path[PATH_MAX];
    if (!find_watchdog(path))
        return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(show_window, &x, &y);
    char x_text[16];
    char y_text[16];
    std::snprintf(x_text, sizeof x_text, "%d", x);
    std::snprintf(y_text, sizeof y_text, "%d", y);
    char* arguments[] = {path, x_text, y_text, nullptr};

    int to_watchdog[2];
    int from_watchdog[2];
    if (!make_pipe(to_watchdog))
        return;
    if (!make_pipe(from_watchdog)) {
        close(to_watchdog[0]);
        close(to_watchdog[1]);
        return;
    }
    pid_t watchdog = fork();
    if (watchdog == 0)
        exec_watchdog(path, arguments, to_watchdog[0], from_watchdog[1]);
    close(to_watchdog[0]);
    close(from_watchdog[1]);
    char reply = 'n';
    if (watchdog > 0) {
        ssize_t got;
        do {
            got = read(from_watchdog[0], &reply, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1)
            reply = 'n';
    }
    close(from_watchdog[0]);
    // 's': switched, and the watchdog holds the previous mode until the show is gone; the write end
    // of its pipe stays open, unused, for the rest of the process. 'k': the screen already shows
    // 1280 x 720. Anything else: no switch.
    display_mode_switched = reply == 's' || reply == 'k';
    if (reply != 's') {
        close(to_watchdog[1]);
        if (watchdog > 0)
            waitpid(watchdog, nullptr, 0);
    }
}
