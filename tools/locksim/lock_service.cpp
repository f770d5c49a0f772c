#include "lock_service.h"

#include <cstdio>

#include "../card_types.h"
#include "core/card_layout.h"
#include "core/protocol.h"

namespace locksim {

namespace {

// The fields between "|" of the request trimmed of blanks and control
// characters; a trailing "|" adds no empty field ("KI|" is one field).
std::vector<std::string> RequestFields(std::string_view request)
{
    std::vector<std::string> fields;
    zamrel::SplitFields(zamrel::TrimControl(request), '|', fields);
    return fields;
}

// Plain decimal digits as the library writes them (no sign, no blank, at
// most nine), at most `max`. Stricter than a command line's ParseNumber.
bool ParseDecimal(std::string_view text, unsigned max, unsigned &value)
{
    if (text.empty() || text.size() > 9) return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n > max) return false;
    value = n;
    return true;
}

bool Only(const std::vector<std::string> &fields, std::initializer_list<const char *> expected)
{
    if (fields.size() != expected.size()) return false;
    std::size_t i = 0;
    for (const char *e : expected)
        if (fields[i++] != e) return false;
    return true;
}

}  // namespace

LockService::LockService(const Settings &settings) : settings_(settings)
{
    if (settings_.cardPresent) PutBlankCard();
}

void LockService::FailNext(int status, unsigned count)
{
    settings_.failStatus = status;
    settings_.failCount = count;
}

Answer LockService::Reply(int status, std::string note, std::string fields) const
{
    Answer answer;
    answer.reply = "AS" + std::to_string(status) + (fields.empty() ? "" : "|" + fields);
    answer.note = std::move(note);
    answer.delayMs = settings_.delayMs;
    return answer;
}

Answer LockService::Handle(std::string_view request, const CardTime &now)
{
    if (settings_.silent) {
        Answer none;
        none.send = false;
        none.note = "silent: no answer";
        return none;
    }
    if (settings_.failCount > 0) {
        --settings_.failCount;
        return Reply(settings_.failStatus, "failure status injected, " +
                                               std::to_string(settings_.failCount) + " more to come");
    }
    std::vector<std::string> fields = RequestFields(request);
    const std::string command = fields.empty() ? std::string() : fields[0];
    // Each of kRequestCommands:
    if (command == "KI") return ReadCard(fields);
    if (command == "KD") return Erase(fields);
    if (command == "KB") return Beep(fields);
    if (command == "GI") return CardId(fields);
    if (command == "GT") return CardType(fields);
    if (command == "KR") return Issue(fields, now);
    return Reply(kBadRequest, "unknown request");
}

Answer LockService::ReadCard(const std::vector<std::string> &fields) const
{
    if (!Only(fields, {"KI"})) return Reply(kBadRequest, "malformed read request");
    if (card_.empty()) return Reply(kOk, "no card on the encoder", "CD" + NoCardText());
    return Reply(kOk, "card read", "CD" + card_);
}

Answer LockService::Erase(const std::vector<std::string> &fields)
{
    if (!Only(fields, {"KD"})) return Reply(kBadRequest, "malformed erase request");
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");
    PutBlankCard();
    return Reply(kOk, "card erased", "CD" + card_);
}

Answer LockService::Beep(const std::vector<std::string> &fields) const
{
    unsigned value;
    if (fields.size() != 2 || fields[1].compare(0, 2, "BT") != 0 ||
        !ParseDecimal(std::string_view(fields[1]).substr(2), 999999999, value))
        return Reply(kBadRequest, "malformed buzzer request");
    return Reply(kOk, "beep (" + std::to_string(value) + ")");
}

Answer LockService::CardId(const std::vector<std::string> &fields) const
{
    if (!Only(fields, {"GI", "T557ID"})) return Reply(kBadRequest, "malformed card id request");
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");
    return Reply(kOk, "card id read", "ID" + settings_.chipSerial);
}

Answer LockService::CardType(const std::vector<std::string> &fields) const
{
    namespace card = zamrel::card;
    if (fields.size() != 2 || fields[1].compare(0, 2, "CD") != 0)
        return Reply(kBadRequest, "malformed card type request");
    // The type code's position counts in the card data string, after "CD".
    const std::string &data = fields[1];
    std::size_t at = 2 + card::kTypeCode.first - 1;
    const char *name = at < data.size() ? zamrel_tools::CardTypeName(data[at]) : nullptr;
    if (!name) return Reply(kBadRequest, "no card type code in the card data");
    char code = data[at] >= 'a' ? char(data[at] - 'a' + 'A') : data[at];
    return Reply(kOk, name, std::string("CT") + code + " " + name);
}

Answer LockService::Issue(const std::vector<std::string> &fields, const CardTime &now)
{
    // Every field exactly once, in any order; nothing else.
    const char *const kTags[] = {"BN", "CN", "RN", "CT", "CO", "LS"};
    std::string values[6];
    bool seen[6] = {};
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::size_t t = 0;
        while (t < 6 && fields[i].compare(0, 2, kTags[t]) != 0) ++t;
        if (t == 6 || seen[t])
            return Reply(kBadRequest, "malformed guest card request");
        seen[t] = true;
        values[t] = fields[i].substr(2);
    }
    for (bool s : seen)
        if (!s) return Reply(kBadRequest, "guest card request lacks a field");
    const std::string &building = values[0], &lockText = values[2], &cardType = values[3],
                      &checkOutText = values[4];

    GuestCardFields card;
    if (!ParseDecimal(values[1], 255, card.cardNo) || !ParseDecimal(values[5], 255, card.generation) ||
        cardType != "06")
        return Reply(kBadRequest, "malformed guest card request");
    if (!ParseLockNo(lockText, card.lockNo))
        return Reply(kBadLockNo, "bad lock number \"" + Printable(lockText) + "\"");
    if (building != lockText.substr(0, 2))
        return Reply(kBadRequest, "building does not match the lock number");
    CardTime checkOut;
    if (!ParseCardTime(checkOutText, checkOut) || !PackCardTime(checkOut, card.checkOutTime))
        return Reply(kBadTime, "bad check-out time \"" + Printable(checkOutText) + "\"");
    if (!PackCardTime(now, card.issueTime))
        return Reply(kBadTime, "the clock's year does not fit on a card");
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");

    WriteGuestCard(card);

    std::string lockNo = lockText;
    for (char &c : lockNo)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return Reply(kOk,
                 "guest card written: lock " + lockNo + ", check-out " + zamrel::FormatCardTime(checkOut) +
                     ", generation " + std::to_string(card.generation),
                 "CD" + card_);
}

void LockService::WriteGuestCard(GuestCardFields fields)
{
    fields.hotelId = settings_.hotelId;
    fields.issueCount = ++issueCount_;
    fields.chipSerial = settings_.chipSerial;
    card_ = GuestCardText(fields);
}

std::string RequestCommand(std::string_view request)
{
    std::vector<std::string> fields = RequestFields(request);
    return fields.empty() ? std::string() : fields[0];
}

std::vector<std::string> SplitRequests(std::string_view received)
{
    std::vector<std::string> requests;
    while (!received.empty()) {
        std::size_t end = received.find_first_of("\r\n");
        std::string_view line = received.substr(0, end);
        line = zamrel::TrimControl(line);
        if (!line.empty()) requests.emplace_back(line);
        if (end == std::string_view::npos) break;
        received.remove_prefix(end + 1);
    }
    return requests;
}

std::string Printable(std::string_view text)
{
    std::string shown;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace locksim
