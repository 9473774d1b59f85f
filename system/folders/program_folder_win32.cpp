// system/folders/program_folder_win32.cpp: this program's folder, from GetModuleFileNameW.
#include "system/folders/program_folder.h"

#include <windows.h>

#include "system/wide_text_win32.h"

// Asks Windows for the executable's path and returns the part before the last separator in UTF-8.
std::string program_folder()
{
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A path that does not fit is cut and fills the buffer, so that length means failure.
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : utf8_from_wide(path.substr(0, slash).c_str());
}
