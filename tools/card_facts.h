// What a card data string holds, in words: shared by the command-line tool
// (what it prints) and the simulator (its console and page). Platform-neutral.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zamrel_tools {

using CardFactList = std::vector<std::pair<std::string, std::string>>;

// "YYMMDDHHMM" as "20YY-MM-DD HH:MM"; the empty text for anything else.
std::string ReadableTime(std::string_view time);

// The facts a card data string holds beside its lock number and times, as
// label and value: whether a card lay on the encoder, its type, hotel and
// chip identifier. Only what the string holds is listed.
CardFactList CardFacts(std::string_view card);

// Whether the string is one of a guest card that lay on the encoder.
bool IsGuestCard(std::string_view card);

// The text to hand the check-out time decoder to get the issue time:
// characters 1-32 followed by characters 27-32. Empty when the string is
// shorter than 32 characters.
std::string IssueTimeQuery(std::string_view card);

// CardFacts, and for a guest card also its lock number, check-out and issue
// time, taken apart by the library core's decoders.
CardFactList DecodedCard(std::string_view card);

}  // namespace zamrel_tools
