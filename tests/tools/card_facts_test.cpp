// What a card data string holds, in words, checked against cards the
// simulator writes.
#include <gtest/gtest.h>

#include "card_facts.h"
#include "core/card_data.h"
#include "locksim/card_writer.h"
#include "zamrel.h"

namespace zamrel_tools {
namespace {

// The digits are year, month, day, hour and minute in pairs, with 20 put before the year. A wrong
// length or a non-digit gives an empty text, with no partial result.
TEST(ReadableTime, OnlyTenDigits)
{
    EXPECT_EQ(ReadableTime("2512161200"), "2025-12-16 12:00");
    EXPECT_EQ(ReadableTime(""), "");
    EXPECT_EQ(ReadableTime("251216120"), "");
    EXPECT_EQ(ReadableTime("25121612x0"), "");
}

using Facts = CardFactList;

// Card text of a guest card for lock 01020A. The times are set in packed form directly, so these
// tests don't depend on the packing code; fields not named here stay zero.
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

// 5 x 65536 + 300 = 327980, shown in decimal. The chip id is the serial with 0400 before it.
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

// The library's ZAMREL_BLANK_CARD counts as no card, unlike the text of an erased card in the test
// above. The size is asserted first because facts[0] is read next.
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

// The query is card text arranged so that the check-out decoder returns the issue time instead.
// Text of 31 characters is too short to give one, and the result is empty.
TEST(IssueTimeQuery, TheCheckOutDecoderThenReadsTheIssueTime)
{
    std::string issued;
    ASSERT_TRUE(zamrel::DecodeCheckOutTime(IssueTimeQuery(GuestCard(1)), issued));
    EXPECT_EQ(issued, "2406151430");
    EXPECT_EQ(IssueTimeQuery(std::string(31, '0')), "");
}

// The three extra facts come last, after exactly what CardFacts gives. A blank card or no card
// gets no extras, so there both functions must agree.
TEST(DecodedCard, AGuestCardAlsoGivesItsLockNumberAndTimes)
{
    Facts facts = DecodedCard(GuestCard(1));
    Facts tail(facts.end() - 3, facts.end());
    EXPECT_EQ(Facts(facts.begin(), facts.end() - 3), CardFacts(GuestCard(1)));
    EXPECT_EQ(tail, (Facts{{"Lock number", "01020A"},
                           {"Check-out", "2501081200 (2025-01-08 12:00)"},
                           {"Issued", "2406151430 (2024-06-15 14:30)"}}));
    for (std::string other : {locksim::BlankCardText("5A3C91E2"), locksim::NoCardText()})
        EXPECT_EQ(DecodedCard(other), CardFacts(other)) << other;
}

}  // namespace
}  // namespace zamrel_tools
