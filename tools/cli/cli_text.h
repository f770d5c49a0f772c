// What the command-line tool makes of results and card data strings; no
// library calls here, so it builds and is tested on any platform.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zamrel_cli {

// Exit statuses. A shell keeps only 8 bits of a status, so a result the
// library gives outside 1..99 (ZAMREL_UNSUPPORTED, a large or negative
// status of the lock service) must not reach it unchanged: 256 would read as
// success.
constexpr int kExitOutOfRange = 100;  // the result lay outside 1..99
constexpr int kExitUsage = 101;       // the command line was wrong
static_assert(kExitUsage > 99 && kExitUsage != kExitOutOfRange, "no library result may exit as a wrong command line");

// 0 for 0, the result itself for 1..99, kExitOutOfRange otherwise.
int ExitStatusFor(int result);

// A few words on a library result: "success", "no reply ...", or "a status
// of the lock service" for the codes the library passes on.
std::string DescribeResult(int result);

// "YYMMDDHHMM" as "20YY-MM-DD HH:MM"; the empty text for anything else.
std::string ReadableTime(std::string_view time);

// The facts a card data string holds beside its lock number and times, as
// label and value: whether a card lay on the encoder, its type, hotel and
// chip identifier. Only what the string holds is listed.
std::vector<std::pair<std::string, std::string>> CardFacts(std::string_view card);

// Whether the string is one of a guest card that lay on the encoder.
bool IsGuestCard(std::string_view card);

// The text to hand the check-out time decoder to get the issue time:
// characters 1-32 followed by characters 27-32. Empty when the string is
// shorter than 32 characters.
std::string IssueTimeQuery(std::string_view card);

}  // namespace zamrel_cli
