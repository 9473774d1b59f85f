// system/folders/folder_moves_posix.cpp: folders made, renamed and removed with mkdir, rename and rmdir.
#include "system/folders/folder_moves.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "system/folders/partial_name.h"

bool make_folder_beside(const std::string& path, std::string& made, std::string& why)
{
    uint64_t seed = uint64_t(std::time(nullptr)) * 2654435761u ^ uint64_t(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = partial_name(path, seed);
        if (mkdir(name.c_str(), 0777) == 0) {
            made = name;
            return true;
        }
        if (errno != EEXIST) {
            why = "cannot make a folder beside " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    why = "cannot make a folder beside " + path + ": every name tried is taken";
    return false;
}

bool rename_folder(const std::string& from, const std::string& to, std::string& why)
{
    // rename() would replace an empty folder at to; the caller has made sure none is there.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    why = "cannot rename " + from + " to " + to + ": " + std::strerror(errno);
    return false;
}

void remove_empty_folder(const std::string& path)
{
    rmdir(path.c_str());
}
