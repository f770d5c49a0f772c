// The places of the card data string that the demo reads. A card data string
// is the hexadecimal text of a card's contents as the lock service hands it
// out. Positions count from 1: the string's first character is position 1.
#pragma once

#include <cstddef>
#include <string_view>

namespace lockdemo::card_text {

struct Place {
    std::size_t first;  // position of the first character, from 1
    std::size_t width;  // characters
};

constexpr Place kReadStatus{5, 2};     // "01": a card lay on the encoder
constexpr Place kHotelHigh{9, 2};      // hotel id = high x 65536 + low mod 16384
constexpr Place kHotelLow{11, 4};
constexpr unsigned kHotelLowModulus = 16384;
constexpr Place kTypeCode{25, 1};      // "6" guest card, "F" blank card
constexpr Place kIssueSerial{25, 8};   // "FFFFFFFF" on a blank card
constexpr Place kIssueTime{27, 6};     // packed card time
constexpr Place kCheckOutTime{33, 6};  // packed card time
constexpr Place kM1Mark{77, 4};        // "0400" or "0200": an M1 card
constexpr Place kM1ChipId{77, 12};

constexpr std::string_view kCardPresent = "01";
constexpr char kGuestTypeCode = '6';
constexpr std::string_view kBlankSerial = "FFFFFFFF";
constexpr std::string_view kM1Marks[] = {"0400", "0200"};

// The characters at a place; cut short, or empty, where the text ends first.
inline std::string_view At(std::string_view text, Place place)
{
    std::size_t start = place.first - 1;
    return start < text.size() ? text.substr(start, place.width) : std::string_view();
}

}  // namespace lockdemo::card_text
