// The library's texts are 8-bit strings in code page 936 (GBK); the window
// works in UTF-16.
#pragma once

#include <string>
#include <string_view>

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
