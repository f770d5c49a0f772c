// What the demo reads out of a card data string, and the texts it shows for
// what it finds. The positions are in card_text.h.
#pragma once

#include <string>
#include <string_view>

namespace lockdemo {

// Characters 5-6 read "01": a card lay on the encoder when it was read.
bool CardLiesOnEncoder(std::string_view card);
// Characters 25-32 read "FFFFFFFF".
bool IsBlankCard(std::string_view card);
// Characters 77-80 hold one of the M1 marks.
bool IsM1Card(std::string_view card);
// Character 25 is the guest card's type code.
bool IsGuestCard(std::string_view card);

// The hotel identifier that a card carries: (characters 9-10) x 65536 +
// (characters 11-14 modulo 16384), both read as hexadecimal. When a piece is
// missing or not hexadecimal, ok is false and badPiece names it.
struct HotelIdReading {
    bool ok = false;
    int id = 0;
    std::string badPiece;
};
HotelIdReading HotelIdFromCard(std::string_view card);

// The card text rearranged so that the check-out time decoder reads the
// issue time: characters 1-32, then characters 27-32 where the check-out
// time would lie.
std::string IssueTimeCardText(std::string_view card);

// The name of a card type code ("0"-"9", "A"-"F"); null for any other
// character, lower-case letters included.
const wchar_t *CardTypeName(char code);

// The message for a decoder result other than 0.
std::wstring DecoderFailureText(int result, std::wstring_view cardText);

// The message for a decoded time T ("YYMMDDHHMM"): the heading, T, and T
// spelt out as year, month, day, hour and minute.
std::wstring CardTimeMessage(std::wstring_view heading, std::wstring_view time);

}  // namespace lockdemo
