// system/child_process_posix.cpp: a child program started with posix_spawn, fed through a pipe.
#include "system/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Finds a program, starts it with its input on a pipe or on /dev/null, writes to it and collects
// how it ended. start_child hands out a heap object holding the process id and the pipe's writing
// end; exactly one of finish_child and stop_child must take it back, since both reap the process
// and delete the object. survive_broken_pipes has to run before feeding, or a child that closes
// its input ends this process by SIGPIPE.
extern char** environ;

struct ChildProcess {
    pid_t pid = -1;
    int input = -1;
};

bool find_program(const char* name, std::string& path, std::string& looked)
{
    looked = "on PATH";
    const char* search = std::getenv("PATH");
    std::string folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // With <= an empty last entry still counts: "/bin:" gives "/bin" and then "", which is
    // searched as the current folder.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info;
        // Folders can carry the execute permission too, so being a regular file is checked as
        // well.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// Signals this process ignores are set back to their defaults for the child.
ChildProcess* start_child(const std::vector<std::string>& arguments, bool fed, bool quiet)
{
    int ends[2] = {-1, -1};
    // Close-on-exec keeps the writing end out of this child and of others started later; a copy
    // held there would keep the input from ever ending. The duplicate made on standard input does
    // not carry the flag.
    if (fed && pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    // A deeper pipe lets a whole part of a frame through per wake-up; a smaller one still works.
    if (fed)
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fed)
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this the child would inherit what
    // survive_broken_pipes sets.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now. Were this one kept open, a write after the child's end
    // would fill the pipe and block instead of failing with EPIPE.
    if (fed)
        close(ends[0]);
    if (failed) {
        if (fed)
            close(ends[1]);
        return nullptr;
    }
    // Without a pipe ends[1] is still -1, which close_input takes as nothing to close.
    return new ChildProcess{pid, ends[1]};
}

Fed feed_child(ChildProcess& child, const unsigned char* bytes, size_t size, std::string& why)
{
    while (size > 0) {
        // A write may take only part of the bytes, so the loop moves on by what was accepted.
        ssize_t written = write(child.input, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                return Fed::closed;
            why = std::strerror(errno);
            return Fed::failed;
        }
        bytes += written;
        size -= size_t(written);
    }
    return Fed::all;
}

static int wait_for(pid_t pid)
{
    int status = 0;
    // A signal handler can interrupt the wait; only other errors give -1, which finish_child
    // reports as lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

static void close_input(ChildProcess& child)
{
    if (child.input >= 0)
        close(child.input);
    child.input = -1;
}

bool finish_child(ChildProcess* child, std::string& status)
{
    // Closing comes before waiting: a child that reads to the end of its input would otherwise
    // never exit.
    close_input(*child);
    int code = wait_for(child->pid);
    delete child;
    if (code >= 0 && WIFEXITED(code) && WEXITSTATUS(code) == 0)
        return true;
    if (code < 0)
        status = "was lost";
    else if (WIFEXITED(code))
        status = "exited with status " + std::to_string(WEXITSTATUS(code));
    else if (WIFSIGNALED(code))
        status = "was ended by signal " + std::to_string(WTERMSIG(code));
    else
        status = "stopped";
    return false;
}

void stop_child(ChildProcess* child)
{
    close_input(*child);
    kill(child->pid, SIGTERM);
    wait_for(child->pid);
    delete child;
}

void survive_broken_pipes()
{
    signal(SIGPIPE, SIG_IGN);
}
