// Pictures of what the screen shows, for the test record and for telling
// message box icons apart.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lockdemo::test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};

// The screen's pixels in a rectangle (screen coordinates).
Picture CaptureScreen(const RECT &area);
// An icon drawn at its standard size on the given background.
Picture DrawIcon(HICON icon, int width, int height, COLORREF background);
// Mean absolute channel difference of two pictures of the same size.
double Difference(const Picture &a, const Picture &b);
// Writes the picture as a PNG file (uncompressed deflate).
bool SavePng(const Picture &picture, const std::string &path);

}  // namespace lockdemo::test
