// system/file_system.cpp: what the files-and-folders interface does the same on every system.
#include "system/file_system.h"

bool make_folder(const std::string& path, std::string& why)
{
    if (!create_folder_unless_there(path, why))
        return false;
    if (path_kind(path) != PathKind::folder) {
        why = path + " is not a folder";
        return false;
    }
    return true;
}
