/*
 * Cuts fixed-position fields out of a card's hexadecimal text and turns them into numbers, times
 * and a lock number, or packs a time back. The decoders take a piece with CardPiece and parse it
 * with ReadHexPiece; times are then spelled by FormatCardTime. Nothing is shared between calls,
 * and a conversion that returns false leaves its main result untouched.
 */
#include "core/card_data.h"

#include <cstdio>

namespace zamrel {

std::string_view CardPiece(std::string_view card, card::Field field)
{
    // Position 0 would wrap around in the subtraction, and substr throws on an offset past the
    // end; a width running past the end it shortens itself.
    if (field.first == 0 || field.first > card.size()) return {};
    return card.substr(field.first - 1, field.width);
}

bool ReadHexPiece(std::string_view piece, unsigned &value)
{
    if (piece.empty()) return false;
    unsigned n = 0;
    for (char c : piece) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        n = n * 16 + digit;
    }
    value = n;
    return true;
}

bool ReadHotelId(std::string_view cardText, unsigned long &id, std::string_view *badPiece)
{
    unsigned low, high;
    std::string_view lowPiece = CardPiece(cardText, card::kHotelLow);
    std::string_view highPiece = CardPiece(cardText, card::kHotelHigh);
    // The low part is read first, so it is the one named when both are bad.
    std::string_view bad;
    if (!ReadHexPiece(lowPiece, low)) {
        bad = lowPiece;
    } else if (!ReadHexPiece(highPiece, high)) {
        bad = highPiece;
    } else {
        // High "02" and low "4001" give 2 x 65536 + 16385 mod 16384 = 131073.
        id = high * 65536UL + low % card::kHotelLowModulus;
        return true;
    }
    // This view points into the caller's text and is valid only as long as that text.
    if (badPiece) *badPiece = bad;
    return false;
}

std::string FormatCardTime(const CardTime &t)
{
    return ZeroPad(2, t.year % 100) + ZeroPad(2, t.month % 100) + ZeroPad(2, t.day % 100) +
           ZeroPad(2, t.hour % 100) + ZeroPad(2, t.minute % 100);
}

std::string ZeroPad(int width, int number)
{
    constexpr int kMaxZeros = 8;
    std::string text = std::to_string(number);
    const int length = static_cast<int>(text.size());
    // ZeroPad(2, 123) gives "12"; a negative width gives the empty text.
    if (width <= length) return text.substr(0, width < 0 ? 0 : width);
    // Compared, not subtracted: width - length may not fit an int.
    int zeros = width - kMaxZeros > length ? kMaxZeros : width - length;
    return std::string(zeros, '0') + text;
}

bool UnpackCardTime(std::string_view packed, std::string &decoded)
{
    if (packed.size() < 6) {
        decoded.clear();
        return true;
    }
    unsigned b1, b2, b3;
    if (!ReadHexPiece(packed.substr(0, 2), b1) || !ReadHexPiece(packed.substr(2, 2), b2) ||
        !ReadHexPiece(packed.substr(4, 2), b3))
        return false;

    // 24 bits: year code 4, month 4, day 5, hour 5, minute 6.
    // The year code: 0..14 stand for 25..39, 15 for 24.
    int year = static_cast<int>(b1 >> 4) + 9;
    // Code 0 gives 9, then 25; code 14 gives 23, then 39; code 15 is already 24.
    if (year < 24) year += 16;  // the codes cover the years 24 to 39
    int month = b1 & 0x0F;
    int day = b2 >> 3;
    // The hour straddles two bytes: in "0C7B9E" it is 3 x 4 + 2 = 14, and the whole reads
    // "2512151430".
    int hour = (b2 & 0x07) * 4 + (b3 >> 6);
    int minute = b3 & 0x3F;
    decoded = FormatCardTime({year, month, day, hour, minute});
    return true;
}

bool PackCardTime(const CardTime &t, std::string &packed)
{
    // A value beyond its bits would spill into the neighbouring field when they are combined
    // below.
    if (t.year < 24 || t.year > 39 || t.month < 0 || t.month > 15 || t.day < 0 || t.day > 31 || t.hour < 0 ||
        t.hour > 31 || t.minute < 0 || t.minute > 63)
        return false;
    const unsigned code = t.year == 24 ? 15 : t.year - 25;
    unsigned bits = code << 20 | unsigned(t.month) << 16 | unsigned(t.day) << 11 | unsigned(t.hour) << 6 |
                    unsigned(t.minute);
    char text[7];
    std::snprintf(text, sizeof text, "%06X", bits);
    packed = text;
    return true;
}

bool DecodeLockNo(std::string_view card, std::string &lockNo)
{
    // On the card the lock number's three bytes stand in reverse order.
    const card::Field order[] = {card::kLockNo12, card::kLockNo34, card::kLockNo56};
    std::string result;
    for (card::Field f : order) {
        unsigned byte;
        if (!ReadHexPiece(CardPiece(card, f), byte)) return false;
        char pair[3];
        // Card text "D63412" gives "123456": D6 loses its top bit and comes last.
        std::snprintf(pair, sizeof pair, "%02X", byte & card::kLockNoByteMask);
        result += pair;
    }
    lockNo = result;
    return true;
}

bool DecodeCheckOutTime(std::string_view card, std::string &eTime)
{
    return UnpackCardTime(CardPiece(card, card::kCheckOutTime), eTime);
}

std::string IssueTimeCardText(std::string_view cardText)
{
    // A text cut at 30 characters yields 30 + 4 = 34, too short for a time, so it decodes as
    // empty.
    constexpr card::Field kBeforeCheckOutTime{1, card::kCheckOutTime.first - 1};
    std::string text(CardPiece(cardText, kBeforeCheckOutTime));
    text += CardPiece(cardText, card::kIssueTime);
    return text;
}

}  // namespace zamrel
