// Numbers and times as the demo reads them from its edits and pickers and
// hands them to the library.
#pragma once

#include <string>
#include <string_view>

namespace lockdemo {

// The text of a number edit as a 32-bit signed integer. Leading blanks and
// one sign are allowed; "$", "x" or "0x" (either case) introduce hexadecimal
// digits, which may give any 32-bit pattern ("$FFFFFFFF" is -1). Empty text,
// or text that is not wholly such a number, gives 0.
int NumberFromEdit(std::wstring_view text);

// The guest generation: the number reduced modulo 256 by truncating
// division, so the remainder keeps the sign typed (257 gives 1, -1 gives -1).
int GuestGenerationFromEdit(std::wstring_view text);

struct ClockReading {
    int year, month, day, hour, minute;
};

// "YYMMDDHHMM": two digits each, the year modulo 100; seconds are dropped.
std::string CardTimeText(const ClockReading &time);

}  // namespace lockdemo
