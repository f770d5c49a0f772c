/*
 * Takes pictures of the screen and of icons, measures how far two pictures differ, and writes one
 * as a PNG without an image library. CaptureScreen and DrawIcon each pass a painting step to
 * PictureDrawnBy, which runs it on a memory bitmap and reads that back through ReadDib. Both thus
 * give pixels as 0x00RRGGBB, top row first, which Difference and SavePng count on.
 */
#include "screen_capture.h"

#include <cstdio>
#include <cstdlib>

namespace lockdemo::test {

namespace {

Picture ReadDib(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    GetDIBits(dc, bitmap, 0, height, picture.pixels.data(), &info, DIB_RGB_COLORS);
    // The top byte of a 32-bit BI_RGB pixel has no defined meaning; cleared, it cannot disturb
    // anything that uses the whole value.
    for (auto &p : picture.pixels) p &= 0x00FFFFFF;
    return picture;
}

// A picture of what `draw(memory, screen, width, height)` paints into a
// bitmap like the screen's.
template <typename Draw>
Picture PictureDrawnBy(int width, int height, Draw draw)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory, screen, width, height);
    // GetDIBits needs a bitmap that is not selected into a device context, so this comes before
    // ReadDib.
    SelectObject(memory, old);
    Picture picture = ReadDib(memory, bitmap, width, height);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc = 0)
{
    static std::uint32_t table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 tells whether it has been built.
    if (!table[1]) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // Inverted here and again on return, so an earlier result passed as crc carries on that
    // checksum.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t> &file, const char *type, const std::vector<std::uint8_t> &data)
{
    PutBigEndian(file, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined first.
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    PutBigEndian(file, Crc32(body.data(), body.size()));
}

}  // namespace

Picture CaptureScreen(const RECT &area)
{
    return PictureDrawnBy(area.right - area.left, area.bottom - area.top, [&](HDC memory, HDC screen, int w, int h) {
        BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
    });
}

Picture DrawIcon(HICON icon, int width, int height, COLORREF background)
{
    return PictureDrawnBy(width, height, [&](HDC memory, HDC, int w, int h) {
        RECT all{0, 0, w, h};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, unstretched,
        // from the top left corner.
        DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    });
}

double Difference(const Picture &a, const Picture &b)
{
    // Far above 255, the largest real difference, so pictures that cannot be compared never pass
    // for a match.
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF));
    // The mean over three channels per pixel: a single pixel 0x102030 against 0x132030 gives 3 / 3
    // = 1.
    return sum / (a.pixels.size() * 3.0);
}

bool SavePng(const Picture &picture, const std::string &path)
{
    // Raw rows (filter byte 0, then RGB), wrapped in stored deflate blocks.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
        }
    }
    // The zlib header; read as one number, 0x7801 = 30721 = 31 x 991, it must be a multiple of 31.
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    std::uint32_t adlerA = 1, adlerB = 0;
    for (std::uint8_t byte : raw) {
        adlerA = (adlerA + byte) % 65521;
        adlerB = (adlerB + adlerA) % 65521;
    }
    // A stored block holds at most 65535 bytes: 100000 become 65535 and a last block of 34465. The
    // test for at == 0 lets empty data still get its one final block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + n >= raw.size();
        zlib.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement, unlike the big-endian numbers
        // elsewhere in the file.
        zlib.push_back(static_cast<std::uint8_t>(n));
        zlib.push_back(static_cast<std::uint8_t>(n >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~n));
        zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
        if (last) break;
    }
    // The Adler-32 sum is taken over the raw rows, not over the blocks that wrap them.
    PutBigEndian(zlib, (adlerB << 16) | adlerA);

    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(picture.width));
    PutBigEndian(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB

    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", zlib);
    PutChunk(file, "IEND", {});
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first, so the file is closed even after a short write, and an error while
    // flushing counts as a failure.
    return std::fclose(out) == 0 && written;
}

}  // namespace lockdemo::test
