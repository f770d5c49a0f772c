// What the command-line tool makes of the library's results; no library
// calls here, so it builds and is tested on any platform.
#pragma once

#include <string>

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

}  // namespace zamrel_cli
