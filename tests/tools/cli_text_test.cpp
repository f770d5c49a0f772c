// What the command-line tool prints and returns, checked against cards the
// simulator writes.
#include <gtest/gtest.h>

#include <climits>

#include "cli/cli_text.h"
#include "core/card_data.h"
#include "locksim/card_writer.h"
#include "zamrel.h"

namespace zamrel_cli {
namespace {

TEST(ExitStatus, ResultsAShellCannotTellApartAreFolded)
{
    const struct {
        int result, status;
    } cases[] = {
        {0, 0}, {1, 1}, {10, 10}, {99, 99}, {100, kExitOutOfRange}, {256, kExitOutOfRange},
        {ZAMREL_UNSUPPORTED, kExitOutOfRange}, {INT_MIN, kExitOutOfRange}, {INT_MAX, kExitOutOfRange},
    };
    for (const auto &c : cases) EXPECT_EQ(ExitStatusFor(c.result), c.status) << c.result;
    EXPECT_NE(kExitUsage, kExitOutOfRange);
}

TEST(DescribeResult, NamesTheLibrarysOwnCodes)
{
    EXPECT_EQ(DescribeResult(0), "success");
    EXPECT_NE(DescribeResult(ZAMREL_NO_REPLY).find("no reply"), std::string::npos);
    EXPECT_NE(DescribeResult(ZAMREL_FAILED).find("library"), std::string::npos);
    EXPECT_EQ(DescribeResult(-7), "a status of the lock service");
    EXPECT_EQ(DescribeResult(3), "a status of the lock service");
}

TEST(ReadableTime, OnlyTenDigits)
{
    EXPECT_EQ(ReadableTime("2512161200"), "2025-12-16 12:00");
    EXPECT_EQ(ReadableTime(""), "");
    EXPECT_EQ(ReadableTime("251216120"), "");
    EXPECT_EQ(ReadableTime("25121612x0"), "");
}

using Facts = std::vector<std::pair<std::string, std::string>>;

std::string GuestCard(unsigned long hotel)
{
    locksim::GuestCardFields f{};
    f.hotelId = hotel;
    locksim::ParseLockNo("01020A", f.lockNo);
    f.issueTime = "F67B9E";     // 2406151430
    f.checkOutTime = "014300";  // 2501081200
    f.chipSerial = "5A3C91E2";
    return locksim::GuestCardText(f);
}

TEST(CardFacts, GuestCard)
{
    std::string data = GuestCard(5 * 65536 + 300);
    EXPECT_TRUE(IsGuestCard(data));
    EXPECT_EQ(CardFacts(data), (Facts{{"Card", "on the encoder"},
                                      {"Card type", "6 guest card"},
                                      {"Hotel", "327980"},
                                      {"M1 chip id", "04005A3C91E2"}}));
}

TEST(CardFacts, BlankCardHasNoHotel)
{
    std::string data = locksim::BlankCardText("5A3C91E2");
    EXPECT_FALSE(IsGuestCard(data));
    EXPECT_EQ(CardFacts(data), (Facts{{"Card", "on the encoder"},
                                      {"Card type", "F blank card"},
                                      {"M1 chip id", "04005A3C91E2"}}));
}

TEST(CardFacts, NoCardSaysOnlyThat)
{
    for (std::string data : {locksim::NoCardText(), std::string(ZAMREL_BLANK_CARD), std::string()}) {
        Facts facts = CardFacts(data);
        ASSERT_EQ(facts.size(), 1u) << data;
        EXPECT_EQ(facts[0].first, "Card");
        EXPECT_EQ(facts[0].second.compare(0, 4, "none"), 0) << facts[0].second;
        EXPECT_FALSE(IsGuestCard(data));
    }
}

TEST(IssueTimeQuery, TheCheckOutDecoderThenReadsTheIssueTime)
{
    std::string issued;
    ASSERT_TRUE(zamrel::DecodeCheckOutTime(IssueTimeQuery(GuestCard(1)), issued));
    EXPECT_EQ(issued, "2406151430");
    EXPECT_EQ(IssueTimeQuery(std::string(31, '0')), "");
}

}  // namespace
}  // namespace zamrel_cli
