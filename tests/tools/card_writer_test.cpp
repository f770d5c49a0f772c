// The simulator writes card data strings; the library's decoders must read
// back exactly what was written.
#include <gtest/gtest.h>

#include "core/card_data.h"
#include "core/card_layout.h"
#include "core/protocol.h"
#include "locksim/card_writer.h"

namespace locksim {
namespace {

namespace card = zamrel::card;
using zamrel::CardPiece;

// Parsing and packing failures give the same word, which cannot be mistaken for six hexadecimal
// digits.
std::string Packed(const char *text)
{
    CardTime t{};
    std::string packed;
    if (!ParseCardTime(text, t) || !PackCardTime(t, packed)) return "rejected";
    return packed;
}

// The expected values show the layout: a digit each for year code and month, then 5 bits of day, 5
// of hour and 6 of minute. F67B9E is year code F, month 6, then 01111 01110 011110, or day 15,
// 14:30. Codes run from 0 for 2025 to E for 2039, with F for 2024.
TEST(CardTime, PacksANoonCheckOutAndTheYearCodeEnds)
{
    EXPECT_EQ(Packed("2501081200"), "014300");  // 8 Jan 2025, 12:00
    EXPECT_EQ(Packed("2406151430"), "F67B9E");  // 24 has the last year code
    EXPECT_EQ(Packed("3912312359"), "ECFDFB");
}

// Every year a card holds, every month, and each field's extremes: whatever
// is packed unpacks to the same text through the library's decoder.
TEST(CardTime, LibraryUnpacksWhatWasPacked)
{
    // Day 28 is the highest that exists in every month of every year, so each combination is a
    // real date and must pack.
    for (int year = 24; year <= 39; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day : {1, 28})
                for (int hour : {0, 13, 23})
                    for (int minute : {0, 37, 59}) {
                        CardTime t{year, month, day, hour, minute};
                        std::string packed, unpacked;
                        ASSERT_TRUE(PackCardTime(t, packed));
                        ASSERT_TRUE(zamrel::UnpackCardTime(packed, unpacked));
                        EXPECT_EQ(unpacked, zamrel::FormatCardTime(t)) << packed;
                    }
}

TEST(CardTime, RejectsWhatNoCardCanHold)
{
    const char *const rejected[] = {
        "2312312359",   // before the first year a card holds
        "4001010000",   // after the last
        "2500011200", "2513011200",              // month
        "2501001200", "2501321200", "2502291200", "2504311200",  // day (2025 is no leap year)
        "2501012400", "2501011260",              // hour, minute
        "250101120", "25010112000", "",          // length
        "25O1011200", "+501011200", "2501 11200",  // not digits
    };
    // Each text breaks one rule, so a check that went missing would show up under its own text.
    // The two dates after the loop guard the other side: a leap day and a 31st must still be
    // accepted.
    for (const char *text : rejected) EXPECT_EQ(Packed(text), "rejected") << text;
    EXPECT_NE(Packed("2402291200"), "rejected");  // 2024 is a leap year
    EXPECT_NE(Packed("2812310000"), "rejected");
}

// Fields of a valid guest card, with the issue time fixed. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value. A bad check-out time is not caught
// here: the field would then hold the word "rejected".
GuestCardFields Fields(const char *lockNo, const char *checkOut, unsigned long hotel = 1)
{
    GuestCardFields f{};
    f.hotelId = hotel;
    f.cardNo = 0;
    EXPECT_TRUE(ParseLockNo(lockNo, f.lockNo)) << lockNo;
    f.generation = 1;
    f.issueCount = 1;
    f.issueTime = Packed("2512150930");
    f.checkOutTime = Packed(checkOut);
    f.chipSerial = "5A3C91E2";
    return f;
}

TEST(LockNo, LibraryDecodesWhatWasWritten)
{
    // Covers the lowest and highest byte a card keeps, 00 and 7F, and lower-case digits, which
    // come back in upper case.
    const struct {
        const char *given, *decoded;
    } cases[] = {{"01020A", "01020A"}, {"000000", "000000"}, {"7F7F7F", "7F7F7F"},
                 {"0a0b0c", "0A0B0C"}, {"123456", "123456"}};
    for (const auto &c : cases) {
        std::string lockNo;
        ASSERT_TRUE(zamrel::DecodeLockNo(GuestCardText(Fields(c.given, "2512161200")), lockNo));
        EXPECT_EQ(lockNo, c.decoded);
    }
}

TEST(LockNo, RejectsWhatACardCannotKeep)
{
    // A byte above 7F would lose its top bit on the card.
    for (const char *text : {"80020A", "010280", "0102FF", "0102", "01020A0", "01020G", " 1020A", ""}) {
        // The bytes are preset to 9 to show that a rejected text leaves the output alone. In
        // 0102FF the first two bytes are good and the third is not, so the number must be judged
        // whole before anything is stored.
        unsigned char bytes[3] = {9, 9, 9};
        EXPECT_FALSE(ParseLockNo(text, bytes)) << text;
        EXPECT_EQ(bytes[0], 9) << text;
    }
}

TEST(GuestCard, EveryFieldWhereTheReadersLookForIt)
{
    // The hotel has the largest low part, 16383 or 3FFF, beside a high part of 3, so a bit
    // spilling from one part into the other would change a piece checked below.
    std::string text = GuestCardText(Fields("01020A", "2512161200", 3 * 65536 + 16383));
    EXPECT_EQ(text.size(), kCardTextLength);
    EXPECT_LE(text.size(), 128u);  // fits the library's card data buffer
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;

    EXPECT_EQ(CardPiece(text, card::kPrefix), "5521");
    // The rewrite changes its argument in place, so it is done on a copy and the later checks
    // still see the text as written.
    std::string rewritten = text;
    zamrel::RewriteCardPrefix(rewritten);
    EXPECT_EQ(CardPiece(rewritten, card::kPrefix), "5515");

    EXPECT_EQ(CardPiece(text, card::kReadStatus), card::kReadStatusCardPresent);
    EXPECT_EQ(CardPiece(text, card::kHotelHigh), "03");
    EXPECT_EQ(CardPiece(text, card::kHotelLow), "3FFF");
    EXPECT_EQ(CardPiece(text, card::kLockNo56), "0A");  // reverse order
    EXPECT_EQ(CardPiece(text, card::kLockNo12), "01");
    EXPECT_EQ(CardPiece(text, card::kTypeCode), "6");
    EXPECT_EQ(CardPiece(text, card::kIssueTime), Packed("2512150930"));
    EXPECT_EQ(CardPiece(text, card::kM1Mark), card::kM1Marks[0]);
    EXPECT_EQ(CardPiece(text, card::kM1ChipId), "04005A3C91E2");

    std::string checkOut;
    ASSERT_TRUE(zamrel::DecodeCheckOutTime(text, checkOut));
    EXPECT_EQ(checkOut, "2512161200");
}

// The serial begins with zeros to show that they are kept: 0011AABB must appear in full after the
// 0400.
TEST(BlankCard, ErasedButForTheChip)
{
    std::string text = BlankCardText("0011AABB");
    EXPECT_EQ(text.size(), kCardTextLength);
    EXPECT_EQ(CardPiece(text, card::kReadStatus), card::kReadStatusCardPresent);
    EXPECT_EQ(CardPiece(text, card::kTypeCode), "F");
    EXPECT_EQ(CardPiece(text, card::kIssueSerial), card::kBlankSerial);
    EXPECT_EQ(CardPiece(text, card::kM1ChipId), "04000011AABB");
}

TEST(NoCard, ReadStatusSaysNone)
{
    std::string text = NoCardText();
    EXPECT_NE(CardPiece(text, card::kReadStatus), card::kReadStatusCardPresent);
    // Even with no card the text has its full length, so readers can cut pieces at the usual
    // offsets.
    EXPECT_EQ(text.size(), kCardTextLength);
}

TEST(HotelId, OnlyWhatHighByteAndFourteenBitsHold)
{
    // The high part has 8 bits and the low part 14. So 65536 is valid, as 1 and 0, while 16384
    // needs a fifteenth low bit and 256 x 65536 a ninth high bit. The largest valid identifier is
    // 255 x 65536 + 16383 = 16728063.
    for (unsigned long id : {0ul, 1ul, 16383ul, 65536ul, 255ul * 65536 + 16383})
        EXPECT_TRUE(ValidHotelId(id)) << id;
    for (unsigned long id : {16384ul, 65535ul, 65536ul + 16384, 256ul * 65536})
        EXPECT_FALSE(ValidHotelId(id)) << id;
}

}  // namespace
}  // namespace locksim
