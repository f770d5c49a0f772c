// Writing card data strings as the lock service hands them out. Everything
// here is the inverse of the library's decoders (core/card_data.h) and
// places each field where core/card_layout.h says it lies.
#pragma once

#include <string>
#include <string_view>

#include "core/card_data.h"

namespace locksim {

// The simulator's times hold the year in two digits (24..39 fit on a card);
// zamrel::FormatCardTime writes them as "YYMMDDHHMM".
using zamrel::CardTime;

// "YYMMDDHHMM": ten digits that form a real calendar time (20YY). False
// otherwise; `time` is then left as it was.
bool ParseCardTime(std::string_view text, CardTime &time);

// Packing a time for a card is the core's (the inverse of its unpacking).
using zamrel::PackCardTime;

// A lock number: six hex characters (either case) whose bytes are at most
// 7F, since a card keeps only the low seven bits of each. Gives the bytes in
// the order written ("01020A" -> 01 02 0A).
bool ParseLockNo(std::string_view text, unsigned char bytes[3]);

// The text with its hex letters in upper case, as the lock service writes
// them ("01020a" -> "01020A").
std::string UpperHex(std::string_view text);

// Hotel identifiers a card can hold: high byte x 65536 + a low part below
// 16384.
bool ValidHotelId(unsigned long id);

// The chip serial of an M1 card: eight hex characters.
bool ValidChipSerial(std::string_view serial);

struct GuestCardFields {
    unsigned long hotelId;      // ValidHotelId
    unsigned cardNo;            // 0..255
    unsigned char lockNo[3];    // as ParseLockNo gives it
    unsigned generation;        // 0..255
    unsigned issueCount;        // only its low four bits are kept
    std::string issueTime;      // packed, six hex characters
    std::string checkOutTime;   // packed, six hex characters
    std::string chipSerial;     // ValidChipSerial
};

// Card data strings, all of kCardTextLength characters. The prefix is the
// one the lock service hands each kind of card out with.
std::string GuestCardText(const GuestCardFields &fields);
std::string BlankCardText(const std::string &chipSerial);
std::string NoCardText();

extern const std::size_t kCardTextLength;
constexpr const char kGuestPrefix[] = "5521";  // the library shows it as "5515"
constexpr const char kBlankPrefix[] = "5515";
constexpr const char kReadStatusNoCard[] = "00";

}  // namespace locksim
