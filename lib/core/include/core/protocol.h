// The lock service's text protocol, without any socket: request lines out,
// reply text into the reply slots. Builds on any platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zamrel {

// The fields of the last reply, as the card calls read them.
struct ReplySlots {
    std::string raw;       // the whole reply, trimmed; non-empty ends a wait
    std::string status;    // "AS"
    std::string cardData;  // "CD"
    std::string cardId;    // "ID"
    std::string cardType;  // "CT"
};

// Request lines. A null text counts as empty; texts go out unchanged.
std::string ReadCardRequest();                 // "KI|"
std::string CardEraseRequest();                // "KD"
std::string BuzzerRequest(int beep);           // "KB|BT<beep>"
std::string CardIdRequest();                   // "GI|T557ID"
std::string CardTypeRequest(const char *cardHexStr);  // "GT|CD<card>"
std::string GuestCardRequest(int cardNo, int dai, const char *eTime, const char *lockNo);
std::string FetchRequest(const char *command, const char *code);  // "<cmd>|CP<code>"

// Removes leading and trailing characters with codes 0 to 32.
std::string_view TrimControl(std::string_view text);

// Splits at each separator: a leading separator gives an empty first field,
// two adjacent ones an empty field between them, a trailing one nothing.
void SplitFields(std::string_view text, char separator, std::vector<std::string> &list);

// Takes one received text into the slots. `raw` always becomes the trimmed
// text; a text that trims to nothing fills no other slot and leaves `raw`
// empty (so it ends no wait). The text is split at "|"; a field whose
// trimmed text starts with a tag ("AS", "CD", "CT", "ID") puts the rest of
// that trimmed text into the tag's slot, the later field of a tag winning.
void ParseReply(std::string_view received, ReplySlots &slots);

// Whether a caller's text may go into a request line: no "|" (it would add
// fields), no character below 32 (the lock service reads those as line
// ends and the like), at most kMaxRequestTextLen characters. Null counts as
// empty.
bool IsRequestText(const char *text);

// Reads a status slot: optionally signed decimal digits within 32 bits,
// nothing else. Returns false when the text is not such a number.
bool ParseStatus(std::string_view text, int &value);

// The lock service hands out some cards with the prefix "5521"; callers know
// them as "5515".
void RewriteCardPrefix(std::string &cardData);

}  // namespace zamrel
