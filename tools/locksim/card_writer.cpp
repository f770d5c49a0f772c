#include "card_writer.h"

#include <cstdio>

#include "core/card_layout.h"

namespace locksim {

namespace card = zamrel::card;

// The text ends with the M1 chip identifier.
const std::size_t kCardTextLength = card::kM1ChipId.first - 1 + card::kM1ChipId.width;

namespace {

std::string Hex(unsigned value, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

// Writes `value` over the field; the value always has the field's width.
void Put(std::string &text, card::Field field, const std::string &value)
{
    text.replace(field.first - 1, field.width, value);
}

// Where this simulator keeps what the readers never look at.
constexpr card::Field kCardNoByte{15, 2};      // the request's card number
constexpr card::Field kGenerationByte{23, 2};  // the guest generation
constexpr card::Field kIssueCount{26, 1};      // between type code and issue time

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseCardTime(std::string_view text, CardTime &time)
{
    if (text.size() != 10) return false;
    int n[5];
    for (int i = 0; i < 5; ++i) {
        char hi = text[2 * i], lo = text[2 * i + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return false;
        n[i] = (hi - '0') * 10 + (lo - '0');
    }
    CardTime t{n[0], n[1], n[2], n[3], n[4]};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(2000 + t.year, t.month) ||
        t.hour > 23 || t.minute > 59)
        return false;
    time = t;
    return true;
}

bool ParseLockNo(std::string_view text, unsigned char bytes[3])
{
    if (text.size() != 6) return false;
    unsigned parsed[3];
    for (int i = 0; i < 3; ++i)
        if (!zamrel::ReadHexPiece(text.substr(2 * i, 2), parsed[i]) || parsed[i] > card::kLockNoByteMask) return false;
    for (int i = 0; i < 3; ++i) bytes[i] = static_cast<unsigned char>(parsed[i]);
    return true;
}

std::string UpperHex(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return upper;
}

bool ValidHotelId(unsigned long id)
{
    return id / 65536 <= 0xFF && id % 65536 < card::kHotelLowModulus;
}

bool ValidChipSerial(std::string_view serial)
{
    unsigned value;  // eight hex digits always fit
    return serial.size() == 8 && zamrel::ReadHexPiece(serial, value);
}

std::string GuestCardText(const GuestCardFields &f)
{
    std::string text(kCardTextLength, '0');
    Put(text, card::kPrefix, kGuestPrefix);
    Put(text, card::kReadStatus, card::kReadStatusCardPresent);
    Put(text, card::kHotelHigh, Hex(unsigned(f.hotelId / 65536), 2));
    Put(text, card::kHotelLow, Hex(unsigned(f.hotelId % 65536), 4));
    // The card keeps the lock number's bytes in reverse order.
    Put(text, card::kLockNo12, Hex(f.lockNo[0], 2));
    Put(text, card::kLockNo34, Hex(f.lockNo[1], 2));
    Put(text, card::kLockNo56, Hex(f.lockNo[2], 2));
    // The issue serial: type code, a running count, the issue time.
    Put(text, card::kTypeCode, std::string(1, card::kGuestTypeCode));
    Put(text, kIssueCount, Hex(f.issueCount & 0xF, 1));
    Put(text, card::kIssueTime, f.issueTime);
    Put(text, card::kCheckOutTime, f.checkOutTime);
    Put(text, card::kM1ChipId, card::kM1Marks[0] + f.chipSerial);
    Put(text, kCardNoByte, Hex(f.cardNo & 0xFF, 2));
    Put(text, kGenerationByte, Hex(f.generation & 0xFF, 2));
    return text;
}

std::string BlankCardText(const std::string &chipSerial)
{
    // An erased card: all bits set, but for the chip identifier, which no
    // encoder can change.
    std::string text(kCardTextLength, 'F');
    Put(text, card::kPrefix, kBlankPrefix);
    Put(text, card::kReadStatus, card::kReadStatusCardPresent);
    Put(text, card::kM1ChipId, card::kM1Marks[0] + chipSerial);
    return text;
}

std::string NoCardText()
{
    std::string text(kCardTextLength, 'F');
    Put(text, card::kPrefix, kBlankPrefix);
    Put(text, card::kReadStatus, kReadStatusNoCard);
    return text;
}

}  // namespace locksim
