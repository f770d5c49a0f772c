// Where things lie in a card data string, the hexadecimal text of a card's
// contents as the lock service hands it out. Positions count from 1 (the
// string's first character is position 1); every reader of a card uses these.
#pragma once

#include <cstddef>

namespace zamrel::card {

struct Field {
    std::size_t first;  // position of the first character, from 1
    std::size_t width;  // characters
};

constexpr Field kPrefix{1, 4};          // "5521" is handed out as "5515"
constexpr Field kReadStatus{5, 2};      // "01": a card lay on the encoder
constexpr Field kHotelHigh{9, 2};       // hotel id = high x 65536 + low mod 16384
constexpr Field kHotelLow{11, 4};
constexpr unsigned kHotelLowModulus = 16384;
constexpr Field kLockNo56{17, 2};       // the lock number's bytes, in reverse
constexpr Field kLockNo34{19, 2};
constexpr Field kLockNo12{21, 2};
constexpr unsigned kLockNoByteMask = 0x7F;  // the top bit is not part of it
constexpr Field kTypeCode{25, 1};       // "6" guest card, "F" blank card
constexpr Field kIssueSerial{25, 8};    // "FFFFFFFF" on a blank card
constexpr Field kIssueTime{27, 6};      // packed card time
constexpr Field kCheckOutTime{33, 6};   // packed card time
constexpr Field kM1Mark{77, 4};         // "0400" or "0200": an M1 card
constexpr Field kM1ChipId{77, 12};

constexpr char kGuestTypeCode = '6';
constexpr const char kReadStatusCardPresent[] = "01";
constexpr const char kBlankSerial[] = "FFFFFFFF";
constexpr const char kM1Marks[2][5] = {"0400", "0200"};

}  // namespace zamrel::card
