// system/wide_text_win32.h: UTF-8 to and from the wide characters of Windows' own interfaces.
#pragma once

#include <string>

std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const wchar_t* text);
