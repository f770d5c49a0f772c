// Taking a card data string apart, and the time text the lock service and
// the cards share, without the lock service.
#pragma once

#include <string>
#include <string_view>

#include "card_layout.h"

namespace zamrel {

// The characters of a field; shorter (or empty) where the text ends early.
std::string_view CardPiece(std::string_view card, card::Field field);

// Reads a piece as an unsigned hexadecimal number (either case). False when
// the piece is empty or holds any other character.
bool ReadHexPiece(std::string_view piece, unsigned &value);

// The hotel identifier a card carries: high x 65536 + (low mod 16384), the
// parts read as hexadecimal from characters 9-10 (high) and 11-14 (low). A
// part cut short by the end of the text is read as far as it goes. False
// when a part is missing or not hexadecimal: `id` is then left as it was and
// `badPiece`, if given, is that part (the low one when both are bad).
bool ReadHotelId(std::string_view card, unsigned long &id, std::string_view *badPiece = nullptr);

// A calendar time as requests and decoded cards spell it.
struct CardTime {
    int year, month, day, hour, minute;  // the year in full (2025) or in two digits
};

// "YYMMDDHHMM": the last two digits of each field, zero in front.
std::string FormatCardTime(const CardTime &time);

// The number in decimal, brought to the width: zeros in front of a short
// text (eight at most), a longer one keeps its leading digits.
std::string ZeroPad(int width, int number);

// A packed card time (6 hex characters; more are ignored) to "YYMMDDHHMM";
// the empty text when fewer than six characters are given. False on a
// character that is not hexadecimal.
bool UnpackCardTime(std::string_view packed, std::string &decoded);

// The inverse: a time to the six upper-case hex characters a card carries.
// The year in two digits, 24..39; month, day, hour and minute as they fit
// their bits (at most 15, 31, 31 and 63: a card does not check the
// calendar). False otherwise, with `packed` left as it was.
bool PackCardTime(const CardTime &time, std::string &packed);

// The lock number of a guest card: six upper-case hex characters.
bool DecodeLockNo(std::string_view card, std::string &lockNo);

// The check-out time of a guest card ("YYMMDDHHMM", or empty when the card
// text is shorter than 38 characters).
bool DecodeCheckOutTime(std::string_view card, std::string &eTime);

// The card text rearranged so that the check-out time decoder reads the
// issue time: characters 1-32, then the issue time (27-32) where the
// check-out time lies. Shorter where the text ends early.
std::string IssueTimeCardText(std::string_view card);

}  // namespace zamrel
