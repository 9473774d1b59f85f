// tools/capture_ffmpeg.cpp: the ffmpeg program as a video encoder fed raw frames through a pipe.
#include "tools/capture_ffmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs ffmpeg through posix_spawn and streams raw RGB frames into its standard input.
// start_video_encoder makes a pipe, gives the child the read end and keeps the write end, the
// process id and the frame size in file-wide variables. send_video_frame writes to that pipe, and
// finish_video_encoder or stop_video_encoder closes it and collects the child. Both set the pipe
// and the id back to -1, so a second call finds nothing to do. One encoder can be tracked at a
// time.
extern char** environ;

static pid_t encoder_pid = -1;
static int encoder_pipe = -1;
static int frame_width = 0;
static int frame_height = 0;

bool find_program(const char* name, std::string& path)
{
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // The <= lets an empty last entry be visited: for "/bin:" begin reaches 5, the length, and the
    // current folder is tried. After the last entry begin is one past the length and the loop
    // ends.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info;
        // Folders can carry the execute permission too, so the regular-file test is needed. path
        // is left alone when nothing is found.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        begin = end + 1;
    }
    return false;
}

static std::string seconds_text(uint64_t us)
{
    // The padding keeps the value right: 50000 us is "0.050000", where an unpadded fraction would
    // read as half a second.
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    return text;
}

// Starts argv with standard input from stdin_fd (or /dev/null for -1) and, when quiet, its
// output thrown away. Signals this process ignores are set back to their defaults for it.
static pid_t spawn_program(const std::vector<std::string>& arguments, int stdin_fd, bool quiet)
{
    // The pointers borrow the strings in arguments, which must stay unchanged until the spawn
    // returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made on standard input does not carry the close-on-exec flag, so it stays open
    // in the child while the pipe's own descriptors close.
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back by name. The set has no
    // effect without the flag below.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawn returns the error number itself. It does not search PATH, so the first argument
    // must be a usable path.
    int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

static int wait_for(pid_t pid)
{
    int status = 0;
    // A signal handler can interrupt the wait, which is then taken up again. Any other error gives
    // -1, which callers tell from a real status by its sign.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

static std::string status_text(int status)
{
    if (status < 0)
        return "was lost";
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
}

bool audio_decodes(const std::string& ffmpeg, const std::string& path)
{
    // The map option makes ffmpeg fail when the file has no audio stream, and the one-second limit
    // keeps the probe short on a long file.
    std::vector<std::string> arguments = {ffmpeg, "-nostdin", "-v", "error", "-i", "file:" + path,
                                          "-map", "0:a:0", "-t", "1", "-f", "null", "-"};
    pid_t pid = spawn_program(arguments, -1, true);
    if (pid < 0)
        return false;
    int status = wait_for(pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> video_encoder_arguments(const VideoPlan& plan)
{
    // 100 frames at 30 a second give 3333333 us, "3.333333". plan.fps must not be 0.
    std::string length = seconds_text(plan.frames * 1000000 / plan.fps);
    std::vector<std::string> arguments = {
        plan.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        // The frames, raw from the pipe.
        "-f", "rawvideo", "-pixel_format", "rgb24",
        "-video_size", std::to_string(plan.width) + "x" + std::to_string(plan.height),
        "-framerate", std::to_string(plan.fps), "-i", "pipe:0"};
    // The frames are input 0 and whichever sound is added here is input 1, which the -map options
    // below rely on.
    if (plan.music.empty()) {
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=44100"});
    } else {
        // Placed before -i, these options apply to the music input: it starts at music_start_us
        // and is read for at most the video's length.
        arguments.insert(arguments.end(), {"-ss", seconds_text(plan.music_start_us), "-t", length,
                                           "-i", "file:" + plan.music});
    }
    // The final -t is needed to end the output, since neither the padding nor the silent source
    // ends by itself.
    arguments.insert(arguments.end(),
                     {"-map", "0:v:0", "-map", "1:a:0",
                      "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                      // Music shorter than the video is made up with silence to its end.
                      "-af", "apad", "-c:a", "aac", "-b:a", "192k",
                      "-t", length, "-movflags", "+faststart", "-f", "mp4", "file:" + plan.out});
    return arguments;
}

bool start_video_encoder(const VideoPlan& plan, std::string& why)
{
    int ends[2];
    // Close-on-exec keeps the write end out of the child. If ffmpeg held a copy of it, it would
    // never see the end of its input and finish_video_encoder would wait forever.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // A deeper pipe lets a whole part of a frame through per wake-up; a smaller one still works.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    encoder_pid = spawn_program(video_encoder_arguments(plan), ends[0], false);
    // With the parent's read end closed, a write after ffmpeg has gone fails instead of filling
    // the pipe and blocking.
    close(ends[0]);
    if (encoder_pid < 0) {
        close(ends[1]);
        why = "cannot start " + plan.ffmpeg;
        return false;
    }
    encoder_pipe = ends[1];
    frame_width = plan.width;
    frame_height = plan.height;
    return true;
}

bool send_video_frame(const unsigned char* pixels, std::string& why)
{
    // One row per piece, last row first: the picture goes out top row first with no copy.
    const size_t row_bytes = size_t(frame_width) * 3;
    const int rows = frame_height;
    // The system limits how many pieces one writev takes, so tall frames go out in batches: 1080
    // rows need at least three calls.
    const int most_pieces = 512;
    iovec pieces[most_pieces];
    int row = 0;          // rows (counted from the top) fully sent
    size_t sent_in_row = 0;  // bytes of that row already sent
    // writev may take only part of what it is offered, so each round rebuilds the list from row
    // and sent_in_row.
    while (row < rows) {
        int count = 0;
        for (int r = row; r < rows && count < most_pieces; ++r, ++count) {
            const unsigned char* start = pixels + size_t(rows - 1 - r) * row_bytes;
            // Only the first piece can be a row already begun; the rest start at their first byte.
            size_t skip = r == row ? sent_in_row : 0;
            pieces[count].iov_base = const_cast<unsigned char*>(start + skip);
            pieces[count].iov_len = row_bytes - skip;
        }
        ssize_t written = writev(encoder_pipe, pieces, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // EPIPE is seen here only if this process ignores or blocks SIGPIPE; otherwise the
            // signal ends the process first.
            why = errno == EPIPE ? std::string("ffmpeg stopped taking frames")
                                 : std::string("cannot send a frame to ffmpeg: ") +
                                       std::strerror(errno);
            return false;
        }
        // Spreads the count over the rows. With 300-byte rows, 100 already sent and 450 written,
        // 200 complete the current row and 250 go to the next.
        size_t left = size_t(written);
        while (left > 0) {
            size_t rest = row_bytes - sent_in_row;
            if (left < rest) {
                sent_in_row += left;
                left = 0;
            } else {
                // A row finished exactly also comes here, so sent_in_row stays below row_bytes and
                // no empty piece is built.
                left -= rest;
                sent_in_row = 0;
                ++row;
            }
        }
    }
    return true;
}

bool finish_video_encoder(std::string& why)
{
    // Closing the pipe is what tells ffmpeg that the frames are over, so it has to come before the
    // wait.
    if (encoder_pipe >= 0)
        close(encoder_pipe);
    encoder_pipe = -1;
    if (encoder_pid < 0)
        return true;
    int status = wait_for(encoder_pid);
    // Forgotten once collected, because the system may give the same id to another process, which
    // stop_video_encoder would then signal.
    encoder_pid = -1;
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = "ffmpeg " + status_text(status);
    return false;
}

void stop_video_encoder()
{
    if (encoder_pipe >= 0)
        close(encoder_pipe);
    encoder_pipe = -1;
    if (encoder_pid < 0)
        return;
    // The wait after the signal collects the child so that it does not linger as a zombie. Its
    // status is dropped, as the run is being abandoned.
    kill(encoder_pid, SIGTERM);
    wait_for(encoder_pid);
    encoder_pid = -1;
}
