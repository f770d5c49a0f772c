/*
 * Converts edit text to 32-bit integers and clock readings to ten-digit strings. Bad number text
 * is not reported: it gives 0, the same as a typed zero, so callers cannot tell the two apart.
 */
#include "edit_numbers.h"

#include <cstdint>
#include <cstdio>

namespace lockdemo {

namespace {

int DigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

bool IsX(wchar_t c) { return c == L'x' || c == L'X'; }

}  // namespace

int NumberFromEdit(std::wstring_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == L' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';

    int base = 10;
    if (i < n && (text[i] == L'$' || IsX(text[i]))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == L'0' && IsX(text[i + 1])) {
        base = 16;
        i += 2;
    }
    // Covers empty text and also a lone sign or a bare "0x".
    if (i == n) return 0;

    // Hexadecimal digits spell a 32-bit pattern; decimal ones a signed value.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base) return 0;
        value = value * base + digit;
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value > limit) return 0;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Negating as unsigned is defined for 0x80000000 too, so "-2147483648" works.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

int GuestGenerationFromEdit(std::wstring_view text) { return NumberFromEdit(text) % 256; }

std::string CardTimeText(const ClockReading &t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute);
    return text;
}

}  // namespace lockdemo
