#include "core/protocol.h"

#include <climits>

#include "core/constants.h"

namespace zamrel {

namespace {

std::string_view Text(const char *s) { return s ? std::string_view(s) : std::string_view(); }

// Tags of the reply fields, in the order they are tested.
struct ReplyTag {
    const char *tag;
    std::string ReplySlots::*slot;
};
const ReplyTag kReplyTags[] = {
    {"AS", &ReplySlots::status},
    {"CD", &ReplySlots::cardData},
    {"CT", &ReplySlots::cardType},
    {"ID", &ReplySlots::cardId},
};

// Cuts the first field off `rest`: the text before the first separator, or
// all of it. A separator at the very end leaves `rest` empty.
std::string_view NextField(std::string_view &rest, char separator)
{
    size_t at = rest.find(separator);
    std::string_view field = rest.substr(0, at);
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
    return field;
}

}  // namespace

std::string ReadCardRequest() { return "KI|"; }
std::string CardEraseRequest() { return "KD"; }
std::string CardIdRequest() { return "GI|T557ID"; }
std::string BuzzerRequest(int beep) { return "KB|BT" + std::to_string(beep); }

std::string CardTypeRequest(const char *cardHexStr)
{
    return "GT|CD" + std::string(Text(cardHexStr));
}

std::string GuestCardRequest(int cardNo, int dai, const char *eTime, const char *lockNo)
{
    // Only the lowest byte of the two numbers goes out, as 0..255.
    std::string_view lock = Text(lockNo);
    std::string line = "KR|BN";
    line += lock.substr(0, 2);
    line += "|CN" + std::to_string(static_cast<unsigned>(cardNo) & 0xFFu);
    line += "|RN";
    line += lock;
    line += "|CT06|CO";
    line += Text(eTime);
    line += "|LS" + std::to_string(static_cast<unsigned>(dai) & 0xFFu);
    return line;
}

std::string FetchRequest(const char *command, const char *code)
{
    return std::string(Text(command)) + "|CP" + std::string(Text(code));
}

std::string_view TrimControl(std::string_view text)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

void SplitFields(std::string_view text, char separator, std::vector<std::string> &list)
{
    list.clear();
    while (!text.empty()) list.emplace_back(NextField(text, separator));
}

void ParseReply(std::string_view received, ReplySlots &slots)
{
    std::string_view trimmed = TrimControl(received);
    slots.raw.assign(trimmed);
    if (trimmed.empty()) return;

    // Field by field as SplitFields cuts them, without keeping a list: a
    // reply of nothing but separators must not cost a string per field.
    std::string_view rest = trimmed;
    while (!rest.empty()) {
        std::string_view field = NextField(rest, '|');
        std::string_view core = TrimControl(field);
        if (core.size() < 2) continue;
        for (const ReplyTag &t : kReplyTags) {
            if (core.substr(0, 2) != t.tag) continue;
            // Blanks in front of a tag or after a value are no part of it.
            (slots.*t.slot).assign(core.substr(2));
            break;
        }
    }
}

bool IsRequestText(const char *text)
{
    if (!text) return true;
    for (size_t i = 0; text[i]; ++i) {
        if (i == kMaxRequestTextLen || text[i] == '|' || static_cast<unsigned char>(text[i]) < 32) return false;
    }
    return true;
}

bool ParseStatus(std::string_view text, int &value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) n = -n;
    if (n < INT_MIN || n > INT_MAX) return false;
    value = static_cast<int>(n);
    return true;
}

void RewriteCardPrefix(std::string &cardData)
{
    if (cardData.size() >= 4 && cardData.compare(0, 4, "5521") == 0) cardData.replace(0, 4, "5515");
}

}  // namespace zamrel
