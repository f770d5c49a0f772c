/*
 * Turns a card data string into label and value pairs. DecodedCard starts from the list CardFacts
 * builds, returns it unchanged unless IsGuestCard accepts the string, and then appends lock number
 * and times. The functions share no state, and the results are copies, so the caller's text need
 * not outlive the call.
 */
#include "card_facts.h"

#include "card_types.h"
#include "core/card_data.h"
#include "core/card_layout.h"

namespace zamrel_tools {

namespace card = zamrel::card;
using zamrel::CardPiece;

std::string ReadableTime(std::string_view time)
{
    // Only length and digits are checked, not the calendar: "2501091200" gives "2025-01-09 12:00",
    // but month 13 would pass too.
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

CardFactList CardFacts(std::string_view data)
{
    CardFactList facts;
    std::string_view status = CardPiece(data, card::kReadStatus);
    if (status != card::kReadStatusCardPresent) {
        facts.emplace_back("Card", "none on the encoder (read status \"" + std::string(status) + "\")");
        return facts;
    }
    facts.emplace_back("Card", "on the encoder");

    std::string_view code = CardPiece(data, card::kTypeCode);
    // The string may end before the type code, so code[0] is read only when the piece is not
    // empty.
    const char *name = code.empty() ? nullptr : CardTypeName(code[0]);
    if (name) facts.emplace_back("Card type", std::string(code) + " " + name);

    // Listed only when the string holds the whole field: a part cut short
    // would give a number, but not the card's.
    unsigned long hotel;
    // The width test comes before ReadHotelId, so a truncated field is never decoded. Type F lists
    // no hotel.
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
    // Field positions count from 1, so first - 1 is the number of characters that must precede the
    // check-out field.
    if (data.size() < card::kCheckOutTime.first - 1) return {};
    return zamrel::IssueTimeCardText(data);
}

CardFactList DecodedCard(std::string_view data)
{
    CardFactList facts = CardFacts(data);
    if (!IsGuestCard(data)) return facts;
    // Text that ReadableTime rejects is still listed, as decoded.
    auto time = [](const std::string &t) {
        std::string readable = ReadableTime(t);
        return readable.empty() ? t : t + " (" + readable + ")";
    };
    std::string lockNo, checkOut, issued;
    if (zamrel::DecodeLockNo(data, lockNo)) facts.emplace_back("Lock number", lockNo);
    if (zamrel::DecodeCheckOutTime(data, checkOut) && !checkOut.empty())
        facts.emplace_back("Check-out", time(checkOut));
    // The same decoder serves both times, because IssueTimeQuery puts the issue time where it
    // reads the check-out.
    if (zamrel::DecodeCheckOutTime(IssueTimeQuery(data), issued) && !issued.empty())
        facts.emplace_back("Issued", time(issued));
    return facts;
}

}  // namespace zamrel_tools
