// What the demo reads out of card texts, and its texts for the results.
#include "card_reading.h"

#include <gtest/gtest.h>

#include "hotel_id_cases.h"

namespace lockdemo {
namespace {

// A guest card: hotel parts 12 and C123, issued 01 43 00, check-out F6 7B 9E.
const std::string kGuestCard = "5515" "01" "00" "12" "C123" "00" "0A0201" "00" "6" "0" "014300" "F67B9E" +
                               std::string(38, '0') + "040011223344";

TEST(CardReading, TellsWhatLiesOnTheEncoder)
{
    EXPECT_TRUE(CardLiesOnEncoder(kGuestCard));
    EXPECT_FALSE(CardLiesOnEncoder("C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    EXPECT_FALSE(CardLiesOnEncoder("55150"));  // cut short in the field
    EXPECT_TRUE(IsGuestCard(kGuestCard));
    // The type code 6 is the 25th character, so the first 24 stop just short of it.
    EXPECT_FALSE(IsGuestCard(kGuestCard.substr(0, 24)));
    EXPECT_TRUE(IsM1Card(kGuestCard));
    std::string m1Other = kGuestCard;
    // The four characters from offset 76 decide: 0400 and 0200 pass, 0300 does not. A text of 79
    // characters ends inside them and fails.
    m1Other.replace(76, 4, "0200");
    EXPECT_TRUE(IsM1Card(m1Other));
    EXPECT_FALSE(IsM1Card(kGuestCard.substr(0, 79)));
    m1Other.replace(76, 4, "0300");
    EXPECT_FALSE(IsM1Card(m1Other));
}

TEST(CardReading, ReadsTheHotelIdentifierOrNamesTheBadPiece)
{
    for (const HotelIdCase &c : kHotelIdCases) {
        HotelIdReading r = HotelIdFromCard(c.card);
        EXPECT_EQ(r.ok, c.ok) << c.card;
        if (c.ok)
            EXPECT_EQ(r.id, static_cast<int>(c.id)) << c.card;
        else
            EXPECT_EQ(r.badPiece, c.badPiece) << c.card;
    }
    HotelIdReading whole = HotelIdFromCard(kGuestCard);
    EXPECT_TRUE(whole.ok);
    // Hex 12 is 18 and hex 123 is 291; the leading C of C123 adds nothing to the number.
    EXPECT_EQ(whole.id, 18 * 65536 + 291);
}

TEST(CardReading, PutsTheIssueTimeWhereTheCheckOutTimeWouldBe)
{
    // The first 32 characters stay and the six at offset 26, the issue time, are repeated after
    // them, where the check-out time stood. A text of 12 characters has nothing at that offset and
    // comes back unchanged.
    EXPECT_EQ(IssueTimeCardText(kGuestCard), kGuestCard.substr(0, 32) + "014300");
    EXPECT_EQ(IssueTimeCardText("5515010012C1"), "5515010012C1");
}

TEST(CardReading, NamesTheCardTypes)
{
    EXPECT_STREQ(CardTypeName('6'), L"客人卡");
    EXPECT_STREQ(CardTypeName('F'), L"空白卡");
    EXPECT_STREQ(CardTypeName('E'), CardTypeName('9'));
    // Upper case only: the code F has a name, f has none. The code is printed as a number because
    // a NUL would not show.
    for (char code : {'a', 'f', 'G', ' ', '\0'}) EXPECT_EQ(CardTypeName(code), nullptr) << int(code);
}

// Codes 1 to 3 have their own wording; for the others tried, the number itself goes on a line
// before the card text.
TEST(CardReading, WordsEachDecoderFailure)
{
    EXPECT_EQ(DecoderFailureText(1, L"AB"), L"卡数据串无效\nAB");
    EXPECT_EQ(DecoderFailureText(2, L"AB"), L"非本酒店卡\nAB");
    EXPECT_EQ(DecoderFailureText(3, L"AB"), L"不是客人卡\nAB");
    EXPECT_EQ(DecoderFailureText(10, L"AB"), L"未知返回值\n10\nAB");
    EXPECT_EQ(DecoderFailureText(-4, L"AB"), L"未知返回值\n-4\nAB");
}

TEST(CardReading, SpellsOutADecodedTime)
{
    // The decoded text is shown whole, then cut into pairs: 24, 06, 15, 14 and 30.
    EXPECT_EQ(CardTimeMessage(L"离店时间:\n", L"2406151430"), L"离店时间:\n2406151430\n24年06月15日  14:30");
    // An empty time (a card text too short) leaves the pieces empty.
    EXPECT_EQ(CardTimeMessage(L"发卡时间:\n", L""), L"发卡时间:\n\n年月日  :");
}

}  // namespace
}  // namespace lockdemo
