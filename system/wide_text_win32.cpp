// system/wide_text_win32.cpp: UTF-8 to and from wide characters through the system's conversions.
#include "system/wide_text_win32.h"

#include <windows.h>

// Converts text each way in two calls, the first to measure and the second to fill a string of
// that size.
std::wstring wide_from_utf8(const std::string& text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string utf8_from_wide(const wchar_t* text)
{
    // The -1 makes the count include the terminating zero: "ab" gives 3.
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failure and 1 is the terminator alone; both give an empty string.
    if (length <= 1)
        return {};
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();  // the terminating zero
    return utf8;
}
