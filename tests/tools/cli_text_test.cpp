// What the command-line tool makes of the library's results.
#include <gtest/gtest.h>

#include <climits>

#include "cli/cli_text.h"
#include "zamrel.h"

namespace zamrel_cli {
namespace {

// Results from 0 to 99 pass through unchanged; negative ones and those from 100 up share one
// status. A shell that keeps eight bits would otherwise see 256 as 0, a success.
TEST(ExitStatus, ResultsAShellCannotTellApartAreFolded)
{
    const struct {
        int result, status;
    } cases[] = {
        {0, 0}, {1, 1}, {10, 10}, {99, 99}, {100, kExitOutOfRange}, {256, kExitOutOfRange},
        {ZAMREL_UNSUPPORTED, kExitOutOfRange}, {INT_MIN, kExitOutOfRange}, {INT_MAX, kExitOutOfRange},
    };
    for (const auto &c : cases) EXPECT_EQ(ExitStatusFor(c.result), c.status) << c.result;
}

// For the library's own codes a fragment is enough, so their wording may vary; other non-zero
// codes, of either sign, share one exact text.
TEST(DescribeResult, NamesTheLibrarysOwnCodes)
{
    EXPECT_EQ(DescribeResult(0), "success");
    EXPECT_NE(DescribeResult(ZAMREL_NO_REPLY).find("no reply"), std::string::npos);
    EXPECT_NE(DescribeResult(ZAMREL_FAILED).find("library"), std::string::npos);
    EXPECT_EQ(DescribeResult(-7), "a status of the lock service");
    EXPECT_EQ(DescribeResult(3), "a status of the lock service");
}

}  // namespace
}  // namespace zamrel_cli
