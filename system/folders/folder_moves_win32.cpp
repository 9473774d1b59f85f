// system/folders/folder_moves_win32.cpp: folders made, renamed and removed by their wide-character names.
#include "system/folders/folder_moves.h"

#include <windows.h>

#include <cstdint>

#include "system/wide_text_win32.h"
#include "system/folders/partial_name.h"

// Makes, renames and removes folders through Win32 calls, and reports failures by the system's
// error number. A folder is first made under a partial name, which the caller can fill, then
// rename into place or, once emptied, remove.
static std::string last_error_text()
{
    return "system error " + std::to_string(GetLastError());
}

bool make_folder_beside(const std::string& path, std::string& made, std::string& why)
{
    uint64_t seed = GetTickCount64() * 2654435761u ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = partial_name(path, seed);
        if (CreateDirectoryW(wide_from_utf8(name).c_str(), nullptr)) {
            made = name;
            return true;
        }
        // Any error but a taken name would most likely recur, so it ends the search. partial_name
        // has already advanced seed for the next try.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            why = "cannot make a folder beside " + path + ": " + last_error_text();
            return false;
        }
    }
    why = "cannot make a folder beside " + path + ": every name tried is taken";
    return false;
}

bool rename_folder(const std::string& from, const std::string& to, std::string& why)
{
    // With no flags the move fails if the target exists.
    if (MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(), 0))
        return true;
    why = "cannot rename " + from + " to " + to + ": " + last_error_text();
    return false;
}

void remove_empty_folder(const std::string& path)
{
    // RemoveDirectoryW itself refuses a folder with contents.
    RemoveDirectoryW(wide_from_utf8(path).c_str());
}
