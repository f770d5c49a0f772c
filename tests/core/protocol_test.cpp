// The lock service's text protocol: request lines, trimming, splitting and
// taking replies into the slots.
#include <gtest/gtest.h>

#include <climits>

#include "core/protocol.h"

namespace zamrel {
namespace {

TEST(RequestLines, FixedAndSimpleLines)
{
    EXPECT_EQ(ReadCardRequest(), "KI|");
    EXPECT_EQ(CardEraseRequest(), "KD");
    EXPECT_EQ(CardIdRequest(), "GI|T557ID");
    // The number goes out as plain signed decimal with no range check, so zero, a negative and
    // even INT_MIN come out digit for digit.
    EXPECT_EQ(BuzzerRequest(50), "KB|BT50");
    EXPECT_EQ(BuzzerRequest(-5), "KB|BT-5");
    EXPECT_EQ(BuzzerRequest(0), "KB|BT0");
    EXPECT_EQ(BuzzerRequest(INT_MIN), "KB|BT-2147483648");
    EXPECT_EQ(CardTypeRequest("C9FF"), "GT|CDC9FF");
    EXPECT_EQ(CardTypeRequest(""), "GT|CD");
    // A null pointer must give the same line as an empty text, here and in the fetch request
    // below.
    EXPECT_EQ(CardTypeRequest(nullptr), "GT|CD");
    EXPECT_EQ(FetchRequest("GS", "F01"), "GS|CPF01");
    EXPECT_EQ(FetchRequest("GM", nullptr), "GM|CP");
}

TEST(RequestLines, GuestCard)
{
    struct Case {
        int cardNo, dai;
        const char *eTime, *lockNo, *expected;
    };
    // CN and LS carry only the low eight bits of their numbers: 300 gives 300 - 256 = 44, 256
    // gives 0, 257 gives 1 and -1 gives 255. BN is the first two characters of the lock number, or
    // fewer if it is shorter, while RN is the whole of it. A null text counts as empty, and its
    // tag still goes out.
    const Case cases[] = {
        {0, 1, "2501091200", "01020A", "KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1"},
        {300, 256, "2501091200", "01020A", "KR|BN01|CN44|RN01020A|CT06|CO2501091200|LS0"},
        {-1, -1, "", "01020A", "KR|BN01|CN255|RN01020A|CT06|CO|LS255"},
        {0, 257, "2501091200", "7", "KR|BN7|CN0|RN7|CT06|CO2501091200|LS1"},
        {0, 1, "2501091200", "", "KR|BN|CN0|RN|CT06|CO2501091200|LS1"},
        {0, 1, nullptr, nullptr, "KR|BN|CN0|RN|CT06|CO|LS1"},
        // Texts go out unchanged, blanks and all.
        {0, 1, " 2501", " 1A", "KR|BN 1|CN0|RN 1A|CT06|CO 2501|LS1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GuestCardRequest(c.cardNo, c.dai, c.eTime, c.lockNo), c.expected)
            << "cardNo " << c.cardNo << " dai " << c.dai;
}

TEST(TrimControl, RemovesCodesUpToBlankAtBothEnds)
{
    EXPECT_EQ(TrimControl(" \r\n\tAS0|CD1\r\n"), "AS0|CD1");
    // The length is given because the text starts with a NUL; without it the view would end there
    // and be empty.
    EXPECT_EQ(TrimControl(std::string_view("\0AS0\0", 5)), "AS0");
    EXPECT_EQ(TrimControl("A S"), "A S");
    EXPECT_EQ(TrimControl(" \x1f "), "");
    EXPECT_EQ(TrimControl(""), "");
    // The literal is in two pieces because a hex escape takes every hex digit that follows, so the
    // A would become part of it.
    EXPECT_EQ(TrimControl("\x7f" "A"), "\x7f" "A");  // only codes 0 to 32 go
}

// A separator ends a field rather than standing between two, so one at the very end adds no empty
// field: "AS0|" gives one field, "AS0||" gives two, and an empty text gives none.
TEST(SplitFields, Table)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *text;
        V expected;
    };
    const Case cases[] = {
        {"", V{}},
        {"|", V{""}},
        {"AS0", V{"AS0"}},
        {"AS0|CD1", V{"AS0", "CD1"}},
        {"|AS0", V{"", "AS0"}},
        {"AS0||CD1", V{"AS0", "", "CD1"}},
        {"AS0|", V{"AS0"}},
        {"AS0||", V{"AS0", ""}},
    };
    for (const Case &c : cases) {
        // The list starts with an entry in it to show that splitting replaces old contents instead
        // of appending to them.
        V list{"left over"};
        SplitFields(c.text, '|', list);
        EXPECT_EQ(list, c.expected) << "text \"" << c.text << "\"";
    }
}

// Slots before a reply: as a card call leaves them after its reset.
ReplySlots ResetSlots()
{
    // Each slot gets a marker that differs from the values in the replies below, so a slot no
    // field has touched can be told from a filled one.
    ReplySlots s;
    s.status = "1";
    s.cardData = "BLANK";
    s.cardId = "NOID";
    s.cardType = "OLDTYPE";
    return s;
}

// The raw slot takes the reply trimmed at its two ends only, while each field is trimmed again
// before its tag is matched. In "AS0|CD11AS2|CD22" the AS2 sits inside the second field and is no
// tag, so the status stays 0; CD22 then replaces the value 11AS2.
TEST(ParseReply, FieldsIntoSlots)
{
    struct Case {
        std::string reply;
        const char *raw, *status, *cardData, *cardType, *cardId;
    };
    const Case cases[] = {
        {"AS0|CD5521AABB", "AS0|CD5521AABB", "0", "5521AABB", "OLDTYPE", "NOID"},
        {" AS0|CD5521AABB\r\n", "AS0|CD5521AABB", "0", "5521AABB", "OLDTYPE", "NOID"},
        {"AS0|CT6|ID1234", "AS0|CT6|ID1234", "0", "BLANK", "6", "1234"},
        // A value is the trimmed field after its tag: blanks and line ends
        // in front of a tag or after a value are no part of it.
        {"AS0|  CD1234|CT6", "AS0|  CD1234|CT6", "0", "1234", "6", "NOID"},
        {"AS0 |CD12", "AS0 |CD12", "0", "12", "OLDTYPE", "NOID"},
        {"AS0\r\n|CD0123", "AS0\r\n|CD0123", "0", "0123", "OLDTYPE", "NOID"},
        {"CD0101 |AS0", "CD0101 |AS0", "0", "0101", "OLDTYPE", "NOID"},
        {"AS0|CD0123  |CT1", "AS0|CD0123  |CT1", "0", "0123", "1", "NOID"},
        {"AS0|CT6 guest card \t|ID12", "AS0|CT6 guest card \t|ID12", "0", "BLANK", "6 guest card", "12"},
        // Blanks between a tag and its value stay in the value.
        {"AS 0|CD 12", "AS 0|CD 12", " 0", " 12", "OLDTYPE", "NOID"},
        {"AS0|CD \r\n|CT6", "AS0|CD \r\n|CT6", "0", "", "6", "NOID"},  // a tag with blanks only: empty
        // Lower-case tags, unknown tags and short fields are ignored.
        {"as0|cd12|XX9|A|", "as0|cd12|XX9|A|", "1", "BLANK", "OLDTYPE", "NOID"},
        {"|", "|", "1", "BLANK", "OLDTYPE", "NOID"},
        // The later of two fields wins; a bare tag empties its slot.
        {"AS3|AS0|CD", "AS3|AS0|CD", "0", "", "OLDTYPE", "NOID"},
        // Two replies that arrived together are one text.
        {"AS0|CD11AS2|CD22", "AS0|CD11AS2|CD22", "0", "22", "OLDTYPE", "NOID"},
    };
    for (const Case &c : cases) {
        // Fresh slots for every case, because a parse leaves slots without a matching field as
        // they were.
        ReplySlots s = ResetSlots();
        ParseReply(c.reply, s);
        SCOPED_TRACE("reply \"" + c.reply + "\"");
        EXPECT_EQ(s.raw, c.raw);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.cardData, c.cardData);
        EXPECT_EQ(s.cardType, c.cardType);
        EXPECT_EQ(s.cardId, c.cardId);
    }
}

TEST(ParseReply, NulBytesAreKeptInsideAValue)
{
    ReplySlots s = ResetSlots();
    // The count of 9 keeps the bytes after the NUL. The 2 stands in a literal of its own, since
    // "\02" would be read as a single octal escape.
    ParseReply(std::string("AS0|CD1\0" "2", 9), s);
    EXPECT_EQ(s.cardData, std::string("1\0" "2", 3));
}

// The raw slot is overwritten even when nothing is left after trimming, so an earlier reply's text
// does not linger there; the other slots keep their values.
TEST(ParseReply, WhiteSpaceOnlyFillsNothingAndLeavesRawEmpty)
{
    ReplySlots s = ResetSlots();
    s.raw = "AS0";  // an earlier reply's
    ParseReply(" \r\n\t ", s);
    EXPECT_EQ(s.raw, "");
    EXPECT_EQ(s.status, "1");
    EXPECT_EQ(s.cardData, "BLANK");
}

TEST(ParseReply, VeryLongReply)
{
    std::string card(100000, 'A');
    std::string reply = "AS0";
    // A thousand fields with an unknown tag come before the card data, so the parse must get past
    // all of them to reach it.
    for (int i = 0; i < 1000; ++i) reply += "|XX" + std::to_string(i);
    reply += "|CD" + card;
    ReplySlots s = ResetSlots();
    ParseReply(reply, s);
    EXPECT_EQ(s.status, "0");
    EXPECT_EQ(s.cardData, card);
    EXPECT_EQ(s.raw.size(), reply.size());
}

// A separator inside a text would start a field of its own: "01020A|CO3912312359" as a lock number
// would put a second CO into the request line. The longest text accepted is 128 bytes.
TEST(IsRequestText, RefusesSeparatorsControlCharactersAndLongTexts)
{
    struct Case {
        std::string text;
        bool ok;
    };
    // Bytes from 0x80 up are negative where char is signed, so the check for codes below 32 has to
    // treat them as unsigned for the GBK case to pass.
    const Case cases[] = {
        {"", true},
        {"01020A", true},
        {"2501091200", true},
        {std::string(128, 'F'), true},
        {"\x7F\x80\xD6\xD0", true},  // 8-bit text such as GBK passes
        {" 01 ", true},                  // a blank is code 32, not below it
        {std::string(129, 'F'), false},
        {"01020A|CO3912312359", false},
        {"|", false},
        {"01020A\r\n", false},
        {"01\t02", false},
        {"\x1F", false},
    };
    for (const Case &c : cases) EXPECT_EQ(IsRequestText(c.text.c_str()), c.ok) << "\"" << c.text << "\"";
    EXPECT_TRUE(IsRequestText(nullptr));
}

// The whole text must be a decimal number that fits an int, with an optional sign. Blanks are
// refused, so the status " 0" that ParseReply takes from "AS 0" would not parse here.
TEST(ParseStatus, DecimalOnly)
{
    struct Case {
        const char *text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"0", true, 0},           {"1", true, 1},
        {"-7", true, -7},         {"+12", true, 12},
        {"007", true, 7},         {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},           {" ", false, 0},
        {"-", false, 0},          {"ab", false, 0},
        {"1 ", false, 0},         {" 1", false, 0},
        {"$1A", false, 0},        {"0x1A", false, 0},
    };
    for (const Case &c : cases) {
        // A value none of the cases yields, to show that a failed parse leaves the caller's
        // variable alone.
        int value = 12345;
        EXPECT_EQ(ParseStatus(c.text, value), c.ok) << "\"" << c.text << "\"";
        if (c.ok) EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
        else EXPECT_EQ(value, 12345) << "\"" << c.text << "\"";
    }
}

// The prefix is changed in place and the length stays the same. "15521" holds the four digits too,
// but not at the start, so it is left as it is.
TEST(RewriteCardPrefix, OnlyAnExact5521Prefix)
{
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"552101AB", "551501AB"}, {"5521", "5515"}, {"5522AB", "5522AB"},
        {"552", "552"},           {"", ""},         {"15521", "15521"},
    };
    for (const Case &c : cases) {
        std::string text = c.in;
        RewriteCardPrefix(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

}  // namespace
}  // namespace zamrel
