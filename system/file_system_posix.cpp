// system/file_system_posix.cpp: files and folders on POSIX systems, whose names are bytes.
#include "system/file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Carries out the files-and-folders interface with POSIX calls, passing names on as the bytes they
// are. Failures come back as null, false or a message built from errno. A file is replaced in
// steps: create_file_beside makes a temporary one, the caller fills and closes it, and
// replace_file renames it over the target.
std::FILE* open_file(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

int seek_file(std::FILE* file, int64_t offset, int origin)
{
    // off_t can be wider than the long that fseek takes.
    return fseeko(file, off_t(offset), origin);
}

int64_t tell_file(std::FILE* file)
{
    return int64_t(ftello(file));
}

PathKind path_kind(const std::string& path)
{
    struct stat status;
    // Any failure counts as missing, also a folder on the way that may not be searched. Links are
    // followed, so a dangling one is missing too.
    if (stat(path.c_str(), &status) != 0)
        return PathKind::missing;
    if (S_ISREG(status.st_mode))
        return PathKind::file;
    return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}

bool stamp_of_open_file(std::FILE* file, FileStamp& stamp)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return false;
    stamp.device = uint64_t(status.st_dev);
    stamp.identity = uint64_t(status.st_ino);
    stamp.size = uint64_t(status.st_size);
    stamp.modified_s = int64_t(status.st_mtim.tv_sec);
    stamp.modified_ns = int64_t(status.st_mtim.tv_nsec);
    return true;
}

bool regular_file_size(const std::string& path, uint64_t& size)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = uint64_t(status.st_size);
    return true;
}

bool create_folder_unless_there(const std::string& path, std::string& why)
{
    // EEXIST is also what a plain file at path gives; make_folder checks the kind afterwards.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    why = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

bool folder_is_writable(const std::string& path, std::string& why)
{
    if (access(path.c_str(), W_OK) == 0)
        return true;
    why = "cannot write in the folder " + path + ": " + std::strerror(errno);
    return false;
}

std::FILE* create_file_beside(const std::string& path, std::string& temporary_path)
{
    std::string name = path + ".partial-XXXXXX";
    // mkstemp writes the chosen suffix over the six X's, so it needs a modifiable, null-terminated
    // copy. Being in the target's folder lets the later rename stay on one file system.
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return nullptr;
    temporary_path = pattern.data();
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        // close and unlink may change errno, and the caller is to see why fdopen failed.
        int error = errno;
        close(descriptor);
        unlink(temporary_path.c_str());
        errno = error;
    }
    return file;
}

// mkstemp makes files private.
void give_usual_permissions(std::FILE* file)
{
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // permissions 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fileno(file), 0666 & ~mask);
}

bool replace_file(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path)
{
    unlink(path.c_str());
}

bool standard_error_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}
