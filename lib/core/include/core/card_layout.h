// Where things lie in a card data string, the hexadecimal text of a card's
// contents as the lock service hands it out: the fields zamrel.h publishes,
// as the core reads them. Positions count from 1 (the string's first
// character is position 1); every reader of a card uses these.
#pragma once

#include <cstddef>

#include "zamrel.h"

namespace zamrel::card {

struct Field {
    std::size_t first;  // position of the first character, from 1
    std::size_t width;  // characters
};

constexpr Field kPrefix{1, 4};  // ReadCard hands "5521" out as "5515"
constexpr Field kReadStatus{ZAMREL_CARD_READ_STATUS_POS, ZAMREL_CARD_READ_STATUS_LEN};
constexpr Field kHotelHigh{ZAMREL_CARD_HOTEL_HIGH_POS, ZAMREL_CARD_HOTEL_HIGH_LEN};
constexpr Field kHotelLow{ZAMREL_CARD_HOTEL_LOW_POS, ZAMREL_CARD_HOTEL_LOW_LEN};
constexpr unsigned kHotelLowModulus = 16384;
// The lock number's bytes, in reverse: its last byte comes first.
constexpr Field kLockNo56{ZAMREL_CARD_LOCKNO_POS, 2};
constexpr Field kLockNo34{ZAMREL_CARD_LOCKNO_POS + 2, 2};
constexpr Field kLockNo12{ZAMREL_CARD_LOCKNO_POS + 4, 2};
static_assert(ZAMREL_CARD_LOCKNO_LEN == 6, "three bytes");
constexpr unsigned kLockNoByteMask = 0x7F;  // the top bit is not part of it
constexpr Field kTypeCode{ZAMREL_CARD_TYPE_CODE_POS, ZAMREL_CARD_TYPE_CODE_LEN};
constexpr Field kIssueSerial{ZAMREL_CARD_ISSUE_SERIAL_POS, ZAMREL_CARD_ISSUE_SERIAL_LEN};
constexpr Field kIssueTime{ZAMREL_CARD_ISSUE_TIME_POS, ZAMREL_CARD_ISSUE_TIME_LEN};
constexpr Field kCheckOutTime{ZAMREL_CARD_CHECKOUT_TIME_POS, ZAMREL_CARD_CHECKOUT_TIME_LEN};
constexpr Field kM1Mark{ZAMREL_CARD_M1_MARK_POS, ZAMREL_CARD_M1_MARK_LEN};
constexpr Field kM1ChipId{ZAMREL_CARD_M1_CHIP_ID_POS, ZAMREL_CARD_M1_CHIP_ID_LEN};

constexpr char kGuestTypeCode = ZAMREL_CARD_TYPE_GUEST;
constexpr const char kReadStatusCardPresent[] = "01";
constexpr const char kBlankSerial[] = "FFFFFFFF";
constexpr const char kM1Marks[2][5] = {"0400", "0200"};

}  // namespace zamrel::card
