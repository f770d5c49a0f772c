// The places of the card data string that the demo reads, as zamrel.h
// publishes them (its card layout table). A card data string is the
// hexadecimal text of a card's contents as the lock service hands it out.
// Positions count from 1: the string's first character is position 1.
#pragma once

#include <cstddef>
#include <string_view>

#include "zamrel.h"

namespace lockdemo::card_text {

struct Place {
    std::size_t first;  // position of the first character, from 1
    std::size_t width;  // characters
};

constexpr Place kReadStatus{ZAMREL_CARD_READ_STATUS_POS, ZAMREL_CARD_READ_STATUS_LEN};
constexpr Place kHotelHigh{ZAMREL_CARD_HOTEL_HIGH_POS, ZAMREL_CARD_HOTEL_HIGH_LEN};
constexpr Place kHotelLow{ZAMREL_CARD_HOTEL_LOW_POS, ZAMREL_CARD_HOTEL_LOW_LEN};
constexpr unsigned kHotelLowModulus = 16384;
constexpr Place kTypeCode{ZAMREL_CARD_TYPE_CODE_POS, ZAMREL_CARD_TYPE_CODE_LEN};
constexpr Place kIssueSerial{ZAMREL_CARD_ISSUE_SERIAL_POS, ZAMREL_CARD_ISSUE_SERIAL_LEN};
constexpr Place kIssueTime{ZAMREL_CARD_ISSUE_TIME_POS, ZAMREL_CARD_ISSUE_TIME_LEN};
constexpr Place kCheckOutTime{ZAMREL_CARD_CHECKOUT_TIME_POS, ZAMREL_CARD_CHECKOUT_TIME_LEN};
constexpr Place kM1Mark{ZAMREL_CARD_M1_MARK_POS, ZAMREL_CARD_M1_MARK_LEN};
constexpr Place kM1ChipId{ZAMREL_CARD_M1_CHIP_ID_POS, ZAMREL_CARD_M1_CHIP_ID_LEN};

constexpr std::string_view kCardPresent = "01";
constexpr char kGuestTypeCode = ZAMREL_CARD_TYPE_GUEST;
constexpr std::string_view kBlankSerial = "FFFFFFFF";
constexpr std::string_view kM1Marks[] = {"0400", "0200"};

// The characters at a place; cut short, or empty, where the text ends first.
inline std::string_view At(std::string_view text, Place place)
{
    std::size_t start = place.first - 1;
    return start < text.size() ? text.substr(start, place.width) : std::string_view();
}

}  // namespace lockdemo::card_text
