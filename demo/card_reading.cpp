#include "card_reading.h"

#include "core/card_data.h"
#include "core/card_layout.h"

namespace lockdemo {

namespace card = zamrel::card;
using zamrel::CardPiece;

bool CardLiesOnEncoder(std::string_view cardText)
{
    return CardPiece(cardText, card::kReadStatus) == card::kReadStatusCardPresent;
}

bool IsBlankCard(std::string_view cardText) { return CardPiece(cardText, card::kIssueSerial) == card::kBlankSerial; }

bool IsM1Card(std::string_view cardText)
{
    std::string_view mark = CardPiece(cardText, card::kM1Mark);
    for (const char *m1 : card::kM1Marks)
        if (mark == m1) return true;
    return false;
}

bool IsGuestCard(std::string_view cardText)
{
    std::string_view code = CardPiece(cardText, card::kTypeCode);
    return code.size() == 1 && code[0] == card::kGuestTypeCode;
}

const wchar_t *CardTypeName(char code)
{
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
        return first < time.size() ? time.substr(first, 2) : std::wstring_view();
    };
    std::wstring text(heading);
    text.append(time).append(L"\n");
    text.append(pair(0)).append(L"年").append(pair(2)).append(L"月").append(pair(4)).append(L"日  ");
    text.append(pair(6)).append(L":").append(pair(8));
    return text;
}

}  // namespace lockdemo
