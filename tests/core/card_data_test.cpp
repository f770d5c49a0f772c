// Taking card data strings apart: hex pieces, packed times, lock numbers,
// the hotel identifier; and the time text.
#include <gtest/gtest.h>

#include <climits>

#include "core/card_data.h"
#include "hotel_id_cases.h"

namespace zamrel {
namespace {

// A card data string with the given texts at positions 17-22 (lock number)
// and 33-38 (check-out time); the rest is filler the decoders never read.
std::string Card(const std::string &lock, const std::string &eTime)
{
    std::string card = "5515" "01" "00" "12C123" "00" + lock + "00" "6012" "1432" + eTime;
    card.resize(88, '0');
    return card;
}

TEST(CardPiece, CutShortAtTheEnd)
{
    EXPECT_EQ(CardPiece("ABCDEF", {2, 3}), "BCD");
    EXPECT_EQ(CardPiece("ABCDEF", {5, 4}), "EF");
    EXPECT_EQ(CardPiece("ABCDEF", {6, 2}), "F");
    EXPECT_EQ(CardPiece("ABCDEF", {7, 2}), "");
    EXPECT_EQ(CardPiece("", {1, 2}), "");
}

TEST(ReadHexPiece, DigitsOfEitherCaseOnly)
{
    struct Case {
        const char *piece;
        bool ok;
        unsigned value;
    };
    const Case cases[] = {
        {"00", true, 0},  {"7F", true, 127}, {"ff", true, 255}, {"aB", true, 171},
        {"C123", true, 0xC123}, {"9", true, 9},
        {"", false, 0},   {"G0", false, 0},  {" 1", false, 0},  {"1 ", false, 0},
        {"-1", false, 0}, {"+1", false, 0},  {"0x", false, 0},  {"$1", false, 0},
    };
    for (const Case &c : cases) {
        unsigned value = 0xDEAD;
        EXPECT_EQ(ReadHexPiece(c.piece, value), c.ok) << "\"" << c.piece << "\"";
        EXPECT_EQ(value, c.ok ? c.value : 0xDEADu) << "\"" << c.piece << "\"";
    }
}

TEST(ZeroPad, PadsAndCuts)
{
    EXPECT_EQ(ZeroPad(2, 7), "07");
    EXPECT_EQ(ZeroPad(2, 0), "00");
    EXPECT_EQ(ZeroPad(2, 63), "63");
    EXPECT_EQ(ZeroPad(2, 123), "12");  // keeps the leading digits
    EXPECT_EQ(ZeroPad(12, 5), "000000005");  // eight zeros at most
}

TEST(ZeroPad, ExtremeWidthsAndNumbers)
{
    EXPECT_EQ(ZeroPad(INT_MIN, 0), "");
    EXPECT_EQ(ZeroPad(-1, 42), "");
    EXPECT_EQ(ZeroPad(INT_MAX, 5), "000000005");
    EXPECT_EQ(ZeroPad(INT_MAX, INT_MIN), "00000000-2147483648");
    EXPECT_EQ(ZeroPad(3, INT_MIN), "-21");
}

// Cases chosen to cover each field's extremes, the year codes' wrap-around
// (0 is 25, 14 is 39, 15 is 24), case, and each way a piece can be wrong.
TEST(UnpackCardTime, Table)
{
    struct Case {
        const char *packed;
        bool ok;
        const char *decoded;
    };
    const Case cases[] = {
        {"014300", true, "2501081200"},  // a calendar time: 2025-01-08 12:00
        {"000000", true, "2500000000"},  // year code 0, all fields zero
        {"F67B9E", true, "2406151430"},  // year code 15
        {"ECFDFB", true, "3912312359"},  // year code 14
        {"FFFFFF", true, "2415313163"},  // out-of-calendar fields pass through
        {"1cfdfb", true, "2612312359"},  // lower case
        {"1CFDFB", true, "2612312359"},
        {"014300FF", true, "2501081200"},  // characters after the sixth ignored
        {"01430", true, ""},             // too short: empty, no error
        {"", true, ""},
        {"G14300", false, nullptr},      // a bad character in each byte
        {"01 300", false, nullptr},
        {"01430-", false, nullptr},
    };
    for (const Case &c : cases) {
        std::string decoded = "untouched";
        EXPECT_EQ(UnpackCardTime(c.packed, decoded), c.ok) << c.packed;
        EXPECT_EQ(decoded, c.ok ? c.decoded : "untouched") << c.packed;
    }
}

TEST(DecodeCheckOutTime, Table)
{
    struct Case {
        std::string card;
        bool ok;
        const char *decoded;
    };
    std::string blank = "C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    std::string issued = Card("0A0201", "014300");
    const Case cases[] = {
        {issued, true, "2501081200"},
        {blank, true, "2415313163"},
        {issued.substr(0, 38), true, "2501081200"},  // exactly long enough
        {issued.substr(0, 37), true, ""},            // one short: empty text
        {"", true, ""},
        {Card("0A0201", "01430G"), false, nullptr},
        {Card("0A0201", "0 4300"), false, nullptr},
        // Non-hex characters elsewhere are not read.
        {Card("ZZZZZZ", "014300"), true, "2501081200"},
    };
    for (const Case &c : cases) {
        std::string decoded = "untouched";
        EXPECT_EQ(DecodeCheckOutTime(c.card, decoded), c.ok) << c.card;
        EXPECT_EQ(decoded, c.ok ? c.decoded : "untouched") << c.card;
    }
}

TEST(DecodeCheckOutTime, IssueTimeThroughRearrangedString)
{
    // Issue time 25 01 08 12 00 at 27-32, check-out 3F... at 33-38.
    std::string card = Card("0A0201", "ECFDFB");
    card.replace(26, 6, "014300");
    std::string rearranged = IssueTimeCardText(card);
    ASSERT_EQ(rearranged, card.substr(0, 32) + "014300");
    std::string issue, checkOut;
    ASSERT_TRUE(DecodeCheckOutTime(rearranged, issue));
    ASSERT_TRUE(DecodeCheckOutTime(card, checkOut));
    EXPECT_EQ(issue, "2501081200");
    EXPECT_EQ(checkOut, "3912312359");
}

TEST(IssueTimeCardText, CutShortWhereTheTextEnds)
{
    EXPECT_EQ(IssueTimeCardText("5515010012C1"), "5515010012C1");
    EXPECT_EQ(IssueTimeCardText(Card("0A0201", "014300").substr(0, 30)),
              Card("0A0201", "014300").substr(0, 30) + "1214");
}

TEST(ReadHotelId, ReadsBothPartsOrNamesTheBadOne)
{
    for (const HotelIdCase &c : kHotelIdCases) {
        unsigned long id = 7;
        std::string_view badPiece = "sentinel";
        EXPECT_EQ(ReadHotelId(c.card, id, &badPiece), c.ok) << c.card;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.card;
            EXPECT_EQ(badPiece, "sentinel") << c.card;
        } else {
            EXPECT_EQ(id, 7u) << c.card;  // left as it was
            EXPECT_EQ(badPiece, c.badPiece) << c.card;
        }
    }
    unsigned long id = 0;
    EXPECT_TRUE(ReadHotelId(Card("0A0201", "014300"), id));  // a whole card
    EXPECT_EQ(id, 18 * 65536 + 291u);
}

TEST(FormatCardTime, TwoDigitsEachWithoutSeconds)
{
    EXPECT_EQ(FormatCardTime({2025, 1, 9, 12, 34}), "2501091234");
    EXPECT_EQ(FormatCardTime({2003, 12, 31, 0, 5}), "0312310005");
    EXPECT_EQ(FormatCardTime({2049, 7, 1, 23, 59}), "4907012359");
    EXPECT_EQ(FormatCardTime({25, 1, 9, 12, 34}), "2501091234");  // a two-digit year
}

TEST(DecodeLockNo, Table)
{
    struct Case {
        std::string card;
        bool ok;
        const char *lockNo;
    };
    std::string blank = "C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    const Case cases[] = {
        {Card("0A0201", "014300"), true, "01020A"},
        {Card("8A8281", "014300"), true, "01020A"},  // top bits dropped
        {Card("FFFFFF", "014300"), true, "7F7F7F"},
        {Card("0a0b0c", "014300"), true, "0C0B0A"},  // lower case in, upper out
        {blank, true, "7F7F7F"},
        {"5515010012C12300" "0A021", true, "01020A"},  // 21 characters: one digit at 21
        {"5515010012C12300" "0A02", false, nullptr},   // 20 characters: nothing at 21-22
        {"", false, nullptr},
        {Card("GA0201", "014300"), false, nullptr},    // a bad character in each byte
        {Card("0A0 01", "014300"), false, nullptr},
        {Card("0A020x", "014300"), false, nullptr},
    };
    for (const Case &c : cases) {
        std::string lockNo = "untouched";
        EXPECT_EQ(DecodeLockNo(c.card, lockNo), c.ok) << c.card;
        EXPECT_EQ(lockNo, c.ok ? c.lockNo : "untouched") << c.card;
    }
}

// Hand-picked like the unpacking table above: each field's extremes, the
// year codes' wrap-around, and what does not fit its bits.
TEST(PackCardTime, Table)
{
    struct Case {
        CardTime time;
        bool ok;
        const char *packed;
    };
    const Case cases[] = {
        {{25, 1, 8, 12, 0}, true, "014300"},
        {{25, 0, 0, 0, 0}, true, "000000"},
        {{24, 6, 15, 14, 30}, true, "F67B9E"},
        {{39, 12, 31, 23, 59}, true, "ECFDFB"},
        {{24, 15, 31, 31, 63}, true, "FFFFFF"},  // out-of-calendar fields fit
        {{23, 1, 1, 0, 0}, false, nullptr},      // years a card cannot hold
        {{40, 1, 1, 0, 0}, false, nullptr},
        {{2025, 1, 1, 0, 0}, false, nullptr},
        {{25, 16, 1, 0, 0}, false, nullptr},     // a field too wide for its bits
        {{25, 1, 32, 0, 0}, false, nullptr},
        {{25, 1, 1, 32, 0}, false, nullptr},
        {{25, 1, 1, 0, 64}, false, nullptr},
        {{25, -1, 1, 0, 0}, false, nullptr},
        {{25, 1, 1, 0, -1}, false, nullptr},
    };
    for (const Case &c : cases) {
        std::string packed = "untouched";
        const std::string shown = FormatCardTime(c.time);
        EXPECT_EQ(PackCardTime(c.time, packed), c.ok) << shown;
        EXPECT_EQ(packed, c.ok ? c.packed : "untouched") << shown;
    }
}

std::string TwoDigits(int n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

// Every time a card can carry: the sixteen years, every calendar month, day,
// hour and minute, packed and unpacked again.
TEST(UnpackCardTime, RoundTripsEveryCardTime)
{
    int failures = 0;
    for (int year = 24; year <= 39; ++year) {
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                for (int hour = 0; hour < 24; ++hour)
                    for (int minute = 0; minute < 60; ++minute) {
                        std::string expected = TwoDigits(year) + TwoDigits(month) + TwoDigits(day) +
                                               TwoDigits(hour) + TwoDigits(minute);
                        std::string packed, decoded;
                        if (!PackCardTime({year, month, day, hour, minute}, packed) ||
                            !UnpackCardTime(packed, decoded) || decoded != expected) {
                            if (++failures <= 5)
                                ADD_FAILURE() << packed << " gave " << decoded << ", expected " << expected;
                        }
                    }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace zamrel
