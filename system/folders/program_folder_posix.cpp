// system/folders/program_folder_posix.cpp: this program's folder, from /proc/self/exe.
#include "system/folders/program_folder.h"

#include <limits.h>
#include <unistd.h>

// Reads the link to the running executable and cuts the path at its last slash.
std::string program_folder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so length alone marks the end.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string folder(path, size_t(length));
    size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}
