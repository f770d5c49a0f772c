// Texts between the library and the window: the library's are 8-bit strings
// in code page 936 (GBK), the window's are UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The text of a window or control, whatever its length.
std::wstring WindowText(HWND window);
