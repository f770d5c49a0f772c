/*
 * Cuts fixed places out of a card data string and turns them into yes/no answers, a hotel number
 * or message texts for the user. Pieces are taken through At, which shortens or empties a piece
 * when the text ends early, so short input fails a comparison or a parse and does not throw.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "card_reading.h"

#include <charconv>

#include "card_text.h"

namespace lockdemo {

namespace card = card_text;
using card_text::At;

namespace {

// A piece read as an unsigned hexadecimal number, either case; false when it
// is empty or holds any other character (a sign or a blank too).
bool ReadHex(std::string_view piece, unsigned &value)
{
    const char *end = piece.data() + piece.size();
    // Parsing stops at the first character that is not a hexadecimal digit, so "3G" yields 3 but
    // leaves stop before end and is refused. Use value only when the result is true.
    auto [stop, error] = std::from_chars(piece.data(), end, value, 16);
    return !piece.empty() && error == std::errc() && stop == end;
}

}  // namespace

bool CardLiesOnEncoder(std::string_view cardText)
{
    return At(cardText, card::kReadStatus) == card::kCardPresent;
}

bool IsBlankCard(std::string_view cardText) { return At(cardText, card::kIssueSerial) == card::kBlankSerial; }

bool IsM1Card(std::string_view cardText)
{
    std::string_view mark = At(cardText, card::kM1Mark);
    for (std::string_view m1 : card::kM1Marks)
        if (mark == m1) return true;
    return false;
}

bool IsGuestCard(std::string_view cardText)
{
    std::string_view code = At(cardText, card::kTypeCode);
    // The size test must come first, because the piece is empty when the text ends before this
    // place.
    return code.size() == 1 && code[0] == card::kGuestTypeCode;
}

HotelIdReading HotelIdFromCard(std::string_view cardText)
{
    HotelIdReading reading;
    unsigned low = 0, high = 0;
    // The low part is read first, so it is the one named when both are bad.
    std::string_view lowPiece = At(cardText, card::kHotelLow);
    if (!ReadHex(lowPiece, low)) {
        reading.badPiece = lowPiece;
        return reading;
    }
    std::string_view highPiece = At(cardText, card::kHotelHigh);
    if (!ReadHex(highPiece, high)) {
        reading.badPiece = highPiece;
        return reading;
    }
    reading.ok = true;
    // The modulo binds to the low part only. High "01" and low "4001" give 65536 + 16385 % 16384 =
    // 65537. With two high digits the largest id is 16728063, which fits an int.
    reading.id = static_cast<int>(high * 65536 + low % card::kHotelLowModulus);
    return reading;
}

std::string IssueTimeCardText(std::string_view cardText)
{
    // Position 1 up to the character before the check-out time. The issue time lands in the right
    // place only if the card text fills this whole stretch.
    constexpr card::Place kBeforeCheckOutTime{1, card::kCheckOutTime.first - 1};
    std::string text(At(cardText, kBeforeCheckOutTime));
    text += At(cardText, card::kIssueTime);
    return text;
}

const wchar_t *CardTypeName(char code)
{
    // Indexed by the code's hexadecimal value: '6' gives the guest card, 'C' index 12.
    static const wchar_t *const kNames[16] = {
        L"授权卡",         L"记录卡", L"房号设置卡", L"时间设置卡",       L"限制卡[挂失卡]", L"组号设置卡",
        L"客人卡",         L"退房卡", L"组控卡",     L"未知卡[无此类型]", L"应急卡",         L"总控卡",
        L"楼栋卡",         L"楼层卡", L"未知卡[无此类型]", L"空白卡",
    };
    if (code >= '0' && code <= '9') return kNames[code - '0'];
    if (code >= 'A' && code <= 'F') return kNames[code - 'A' + 10];
    return nullptr;
}

std::wstring DecoderFailureText(int result, std::wstring_view cardText)
{
    std::wstring text;
    switch (result) {
    case 1: text = L"卡数据串无效\n"; break;
    case 2: text = L"非本酒店卡\n"; break;
    case 3: text = L"不是客人卡\n"; break;
    default: text = L"未知返回值\n" + std::to_wstring(result) + L"\n"; break;
    }
    return text.append(cardText);
}

std::wstring CardTimeMessage(std::wstring_view heading, std::wstring_view time)
{
    // A piece of a shorter time is cut short, like any other card piece.
    auto pair = [&](std::size_t first) {
        // substr throws when the start lies beyond the end, hence the test.
        return first < time.size() ? time.substr(first, 2) : std::wstring_view();
    };
    std::wstring text(heading);
    text.append(time).append(L"\n");
    text.append(pair(0)).append(L"年").append(pair(2)).append(L"月").append(pair(4)).append(L"日  ");
    text.append(pair(6)).append(L":").append(pair(8));
    return text;
}

}  // namespace lockdemo
