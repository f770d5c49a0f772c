// Taking a card data string apart, without the lock service.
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

// The number in decimal, brought to the width: zeros in front of a short
// text (eight at most), a longer one keeps its leading digits.
std::string ZeroPad(int width, int number);

// A packed card time (6 hex characters; more are ignored) to "YYMMDDHHMM";
// the empty text when fewer than six characters are given. False on a
// character that is not hexadecimal.
bool UnpackCardTime(std::string_view packed, std::string &decoded);

// The lock number of a guest card: six upper-case hex characters.
bool DecodeLockNo(std::string_view card, std::string &lockNo);

// The check-out time of a guest card ("YYMMDDHHMM", or empty when the card
// text is shorter than 38 characters).
bool DecodeCheckOutTime(std::string_view card, std::string &eTime);

}  // namespace zamrel
