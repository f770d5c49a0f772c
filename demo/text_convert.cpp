/*
 * Each conversion calls the Windows API twice, first to measure, then to fill a string of exactly
 * that size.
 */
#include "text_convert.h"

#include <windows.h>

namespace {
constexpr UINT kLibraryCodePage = 936;
}

std::wstring Widen(std::string_view text)
{
    // The API fails on a zero length, so empty text returns early.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(kLibraryCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(kLibraryCodePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty()) return {};
    // Characters the code page lacks are replaced without notice.
    int n = WideCharToMultiByte(kLibraryCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(kLibraryCodePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

std::wstring WindowText(HWND window)
{
    // The extra place holds the terminating zero, which GetWindowTextW counts in its limit.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    // The reported length can exceed the real one, so the count copied decides.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}
