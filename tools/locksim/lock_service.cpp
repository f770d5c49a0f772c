/*
 * Answers requests against one simulated card, kept as its card data text. Handle applies the
 * silent and failure settings first, then splits the request into fields and picks a method by the
 * command; that method checks the request and builds its answer through Reply. Of the requests,
 * only erase and issue change the card. The class takes no lock, so callers on different threads
 * must take turns, as the server does with its mutex.
 */
#include "lock_service.h"

#include <cstdio>
#include <iterator>

#include "../card_types.h"
#include "core/card_data.h"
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
    // Nine digits make at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // wrap before it is compared with `max`.
    if (text.empty() || text.size() > 9) return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n > max) return false;
    // Set only on success. Leading zeros pass: "007" gives 7, while "256" with a `max` of 255
    // fails.
    value = n;
    return true;
}

// A request of the command and one field behind `tag` ("KB|BT50"): that
// field's value ("50"). False for any other shape.
bool OnlyTagged(const std::vector<std::string> &fields, const char *tag, std::string_view &value)
{
    // A field shorter than the tag simply compares unequal.
    if (fields.size() != 2 || fields[1].compare(0, 2, tag) != 0) return false;
    // A view into `fields`, valid only as long as that vector. "KB|BT" gives an empty value, which
    // the caller must judge.
    value = std::string_view(fields[1]).substr(2);
    return true;
}

// The fields of a guest card request ("KR|BN01|CN0|RN01020A|CT06|CO...|LS1"):
// each behind its two-letter tag.
struct IssueRequest {
    std::string building;    // BN: the lock number's first two characters
    std::string cardNo;      // CN: 0..255
    std::string lockNo;      // RN: six hex characters
    std::string cardType;    // CT: "06", a guest card
    std::string checkOut;    // CO: "YYMMDDHHMM"
    std::string generation;  // LS: the guest generation, 0..255
};

// Pairs a tag with the member that receives its value, so one loop can fill the whole request.
// Tags must have two characters, since ReadIssueRequest compares and cuts off exactly two.
struct IssueTag {
    const char *tag;
    std::string IssueRequest::*field;
};
const IssueTag kIssueTags[] = {
    {"BN", &IssueRequest::building}, {"CN", &IssueRequest::cardNo},   {"RN", &IssueRequest::lockNo},
    {"CT", &IssueRequest::cardType}, {"CO", &IssueRequest::checkOut}, {"LS", &IssueRequest::generation},
};

// Fills `request` from the fields after the command: every tag exactly once,
// in any order, and nothing else. Null when so, else what is wrong.
const char *ReadIssueRequest(const std::vector<std::string> &fields, IssueRequest &request)
{
    // One mark for each row of the table, so a new row is required in the request without further
    // code.
    bool seen[std::size(kIssueTags)] = {};
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::size_t t = 0;
        while (t < std::size(kIssueTags) && fields[i].compare(0, 2, kIssueTags[t].tag) != 0) ++t;
        // The test for an unknown tag comes first, as `t` would then index past the end of `seen`.
        if (t == std::size(kIssueTags) || seen[t]) return "malformed guest card request";
        seen[t] = true;
        // "RN01020A" puts "01020A" into lockNo. The value itself is judged later, in Issue.
        request.*kIssueTags[t].field = fields[i].substr(2);
    }
    for (bool s : seen)
        if (!s) return "guest card request lacks a field";
    return nullptr;
}

// True when the fields equal the expected ones exactly and in order. Comparing the sizes first
// keeps the index below in range.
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
    // Needs settings_ already copied, because the blank card is made with its chip serial.
    if (settings_.cardPresent) PutBlankCard();
}

// Replaces whatever was left of an earlier run of failures; a count of 0 ends it.
void LockService::FailNext(int status, unsigned count)
{
    settings_.failStatus = status;
    settings_.failCount = count;
}

// Builds "AS3" for a bare status, or "AS0|CD..." when there are fields. The delay is the one in
// force when the answer is made.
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
    // Comes before the failures, so requests met with silence do not use up failCount.
    if (settings_.silent) {
        Answer none;
        none.send = false;
        none.note = "silent: no answer";
        return none;
    }
    // Decided before the request is parsed, so a malformed one counts too and the card is left
    // alone. With failCount at 2, the first note says 1 more to come and the second 0.
    if (settings_.failCount > 0) {
        --settings_.failCount;
        return Reply(settings_.failStatus, "failure status injected, " +
                                               std::to_string(settings_.failCount) + " more to come");
    }
    std::vector<std::string> fields = RequestFields(request);
    // A blank request has no fields; its empty command falls through to the unknown request reply.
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

// An empty encoder is a success here, with NoCardText in place of the card data, whereas erase,
// card id and issue answer kNoCard.
Answer LockService::ReadCard(const std::vector<std::string> &fields) const
{
    if (!Only(fields, {"KI"})) return Reply(kBadRequest, "malformed read request");
    if (card_.empty()) return Reply(kOk, "no card on the encoder", "CD" + NoCardText());
    return Reply(kOk, "card read", "CD" + card_);
}

// Replaces the whole text with a new blank card made from the configured chip serial, even if
// PutCard had put another card there. The issue count goes on.
Answer LockService::Erase(const std::vector<std::string> &fields)
{
    if (!Only(fields, {"KD"})) return Reply(kBadRequest, "malformed erase request");
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");
    PutBlankCard();
    return Reply(kOk, "card erased", "CD" + card_);
}

Answer LockService::Beep(const std::vector<std::string> &fields) const
{
    std::string_view beep;
    unsigned value;
    // The value is checked and shown in the note but has no other effect.
    if (!OnlyTagged(fields, "BT", beep) || !ParseDecimal(beep, 999999999, value))
        return Reply(kBadRequest, "malformed buzzer request");
    return Reply(kOk, "beep (" + std::to_string(value) + ")");
}

Answer LockService::CardId(const std::vector<std::string> &fields) const
{
    if (!Only(fields, {"GI", "T557ID"})) return Reply(kBadRequest, "malformed card id request");
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");
    // Comes from the settings, not from the card's text, so PutCard does not change it.
    return Reply(kOk, "card id read", "ID" + settings_.chipSerial);
}

// Works on the card data sent in the request, not on the card on the encoder, so it answers with
// no card there as well.
Answer LockService::CardType(const std::vector<std::string> &fields) const
{
    std::string_view data;
    if (!OnlyTagged(fields, "CD", data)) return Reply(kBadRequest, "malformed card type request");
    std::string_view code = zamrel::CardPiece(data, zamrel::card::kTypeCode);
    // `code` is tested for emptiness before its first character is read; an unknown code gives
    // null and ends in the same reply.
    const char *name = code.empty() ? nullptr : zamrel_tools::CardTypeName(code[0]);
    if (!name) return Reply(kBadRequest, "no card type code in the card data");
    // A lock service in the field names the type in Chinese, code page 936;
    // the person watching gets the English name.
    const char *answered = settings_.englishCardTypes ? name : zamrel_tools::CardTypeNameCp936(code[0]);
    return Reply(kOk, name, "CT" + UpperHex(code) + " " + answered);
}

// Checks everything before it writes, so a refused request leaves the card and the issue count as
// they were. The order of the checks decides which status a request with several faults gets.
Answer LockService::Issue(const std::vector<std::string> &fields, const CardTime &now)
{
    IssueRequest request;
    if (const char *problem = ReadIssueRequest(fields, request)) return Reply(kBadRequest, problem);

    GuestCardFields card;
    if (!ParseDecimal(request.cardNo, 255, card.cardNo) || !ParseDecimal(request.generation, 255, card.generation) ||
        request.cardType != "06")
        return Reply(kBadRequest, "malformed guest card request");
    if (!ParseLockNo(request.lockNo, card.lockNo))
        return Reply(kBadLockNo, "bad lock number \"" + Printable(request.lockNo) + "\"");
    // Compares text, so "01" goes with "01020A", and letters must agree in case.
    if (request.building != request.lockNo.substr(0, 2))
        return Reply(kBadRequest, "building does not match the lock number");
    CardTime checkOut;
    if (!ParseCardTime(request.checkOut, checkOut) || !PackCardTime(checkOut, card.checkOutTime))
        return Reply(kBadTime, "bad check-out time \"" + Printable(request.checkOut) + "\"");
    if (!PackCardTime(now, card.issueTime))
        return Reply(kBadTime, "the clock's year does not fit on a card");
    // Tested last: a malformed request gets its own status even when the encoder is empty.
    if (card_.empty()) return Reply(kNoCard, "no card on the encoder");

    WriteGuestCard(card);

    return Reply(kOk,
                 "guest card written: lock " + UpperHex(request.lockNo) + ", check-out " +
                     zamrel::FormatCardTime(checkOut) + ", generation " + std::to_string(card.generation),
                 "CD" + card_);
}

// Overwrites the hotel, chip and issue count in its own copy of the fields, whatever the caller
// put there. The count rises first, so the first card carries 1. It does not ask whether a card is
// present: called directly, it puts one on an empty encoder.
void LockService::WriteGuestCard(GuestCardFields fields)
{
    fields.hotelId = settings_.hotelId;
    fields.issueCount = ++issueCount_;
    fields.chipSerial = settings_.chipSerial;
    card_ = GuestCardText(fields);
}

std::string RequestCommand(std::string_view request)
{
    // Splits the way Handle does, so both see the same command; a blank request gives an empty
    // string.
    std::vector<std::string> fields = RequestFields(request);
    return fields.empty() ? std::string() : fields[0];
}

// Cuts at each CR or LF, so "KI\r\nKB|BT50\r\n" gives "KI" and "KB|BT50"; the empty piece between
// CR and LF is dropped like a blank line. The results are copies and outlive the received buffer.
std::vector<std::string> SplitRequests(std::string_view received)
{
    std::vector<std::string> requests;
    while (!received.empty()) {
        std::size_t end = received.find_first_of("\r\n");
        std::string_view line = received.substr(0, end);
        line = zamrel::TrimControl(line);
        if (!line.empty()) requests.emplace_back(line);
        // Must come before remove_prefix: npos + 1 wraps to 0, and the loop would never end.
        if (end == std::string_view::npos) break;
        received.remove_prefix(end + 1);
    }
    return requests;
}

std::string Printable(std::string_view text)
{
    std::string shown;
    for (char c : text) {
        // Where char is signed, a byte such as D6 is negative and would print as FFFFFFD6 without
        // this cast.
        unsigned char u = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a "\x0A" in the log always stands for a real line
        // feed and not for four typed characters.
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
