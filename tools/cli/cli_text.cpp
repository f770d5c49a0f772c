#include "cli_text.h"

#include "../card_types.h"
#include "core/card_data.h"
#include "core/card_layout.h"
#include "zamrel.h"

namespace zamrel_cli {

namespace card = zamrel::card;
using zamrel::CardPiece;

int ExitStatusFor(int result)
{
    if (result == 0) return 0;
    return result >= 1 && result <= 99 ? result : kExitOutOfRange;
}

std::string DescribeResult(int result)
{
    switch (result) {
    case ZAMREL_OK: return "success";
    case ZAMREL_NO_REPLY: return "no reply from the lock service in time, or one without a status";
    case ZAMREL_FAILED: return "failure inside the library";
    case ZAMREL_UNSUPPORTED: return "not supported by the library";
    default: return "a status of the lock service";
    }
}

std::string ReadableTime(std::string_view time)
{
    if (time.size() != 10) return {};
    for (char c : time)
        if (c < '0' || c > '9') return {};
    std::string t(time);
    return "20" + t.substr(0, 2) + "-" + t.substr(2, 2) + "-" + t.substr(4, 2) + " " + t.substr(6, 2) + ":" +
           t.substr(8, 2);
}

bool IsGuestCard(std::string_view data)
{
    return CardPiece(data, card::kReadStatus) == card::kReadStatusCardPresent &&
           CardPiece(data, card::kTypeCode) == std::string(1, card::kGuestTypeCode);
}

std::vector<std::pair<std::string, std::string>> CardFacts(std::string_view data)
{
    std::vector<std::pair<std::string, std::string>> facts;
    std::string_view status = CardPiece(data, card::kReadStatus);
    if (status != card::kReadStatusCardPresent) {
        facts.emplace_back("Card", "none on the encoder (read status \"" + std::string(status) + "\")");
        return facts;
    }
    facts.emplace_back("Card", "on the encoder");

    std::string_view code = CardPiece(data, card::kTypeCode);
    const char *name = code.empty() ? nullptr : zamrel_tools::CardTypeName(code[0]);
    if (name) facts.emplace_back("Card type", std::string(code) + " " + name);

    // Listed only when the string holds the whole field: a part cut short
    // would give a number, but not the card's.
    unsigned long hotel;
    if (code != "F" && code != "f" && CardPiece(data, card::kHotelLow).size() == card::kHotelLow.width &&
        zamrel::ReadHotelId(data, hotel))
        facts.emplace_back("Hotel", std::to_string(hotel));

    std::string_view mark = CardPiece(data, card::kM1Mark);
    std::string_view chip = CardPiece(data, card::kM1ChipId);
    for (const char *m : card::kM1Marks)
        if (mark == m && chip.size() == card::kM1ChipId.width) facts.emplace_back("M1 chip id", std::string(chip));
    return facts;
}

std::string IssueTimeQuery(std::string_view data)
{
    if (data.size() < card::kCheckOutTime.first - 1) return {};
    return zamrel::IssueTimeCardText(data);
}

}  // namespace zamrel_cli
