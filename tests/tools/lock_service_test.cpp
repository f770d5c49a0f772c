// The simulator's answers, read the way the library reads them: its own
// request builders go in, its own reply parser takes the answer apart.
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "core/card_data.h"
#include "core/card_layout.h"
#include "core/protocol.h"
#include "locksim/lock_service.h"
#include "zamrel.h"

namespace locksim {
namespace {

namespace card = zamrel::card;
using zamrel::CardPiece;

// Drives the simulator's LockService directly, with no socket between. Ask hands a request to
// Handle at the fixed time kNow, 15 December 2025 09:30, and takes the reply apart with the
// library's parser, so a builder, the service and the parser must agree on the format. A service
// keeps the card on its encoder from one call to the next, so tests that issue, erase and read
// depend on the order of their calls, while the table of bad requests makes a new service for each
// row.
const CardTime kNow{25, 12, 15, 9, 30};

// One request and what came of it: whether a reply is to be sent, its status as a number, and its
// fields as the library's parser cut them.
struct Exchange {
    bool answered;
    int status;  // -999 when the status was no number
    zamrel::ReplySlots slots;
};

Exchange Ask(LockService &service, const std::string &request)
{
    Answer answer = service.Handle(request, kNow);
    // The status starts at -999 and the result of ParseStatus is not looked at, so a reply without
    // a numeric status shows up as -999 in the test that compares it.
    Exchange e{answer.send, -999, {}};
    zamrel::ParseReply(answer.reply, e.slots);
    zamrel::ParseStatus(e.slots.status, e.status);
    return e;
}

// The strings go into the request unchecked, which lets the tests send bad ones. eTime is year,
// month, day, hour and minute in two digits each, so 2512161200 is 16 December 2025 at 12:00;
// lockNo is six hex digits.
std::string Issue(int dai, const char *eTime, const char *lockNo)
{
    return zamrel::GuestCardRequest(0, dai, eTime, lockNo);
}

TEST(LockService, IssuedGuestCardReadsBackWithItsLockNumberAndTimes)
{
    Settings settings;
    // The hotel number is stored in two pieces. This one has 2 above the low 16 bits and 77 within
    // them, which must read back as "02" and, 77 being 4D in hex, "004D".
    settings.hotelId = 2 * 65536 + 77;
    LockService service(settings);

    Exchange issued = Ask(service, Issue(1, "2512161200", "01020A"));
    ASSERT_EQ(issued.status, kOk);
    Exchange read = Ask(service, zamrel::ReadCardRequest());
    ASSERT_EQ(read.status, kOk);
    EXPECT_EQ(read.slots.cardData, issued.slots.cardData);  // the card on the encoder

    const std::string &data = read.slots.cardData;
    // The buffer size counts the terminating zero, so the text itself must be at least one
    // character shorter.
    EXPECT_LE(data.size(), unsigned(ZAMREL_CARDDATA_BUFSIZE - 1));
    std::string lockNo, checkOut, issueTime;
    ASSERT_TRUE(zamrel::DecodeLockNo(data, lockNo));
    ASSERT_TRUE(zamrel::DecodeCheckOutTime(data, checkOut));
    ASSERT_TRUE(zamrel::UnpackCardTime(CardPiece(data, card::kIssueTime), issueTime));
    EXPECT_EQ(lockNo, "01020A");
    EXPECT_EQ(checkOut, "2512161200");
    EXPECT_EQ(issueTime, "2512150930");  // the time the service was given
    EXPECT_EQ(CardPiece(data, card::kTypeCode), "6");
    EXPECT_EQ(CardPiece(data, card::kReadStatus), "01");
    EXPECT_EQ(CardPiece(data, card::kHotelHigh), "02");
    EXPECT_EQ(CardPiece(data, card::kHotelLow), "004D");
    EXPECT_EQ(CardPiece(data, card::kPrefix), "5521");  // which the library shows as 5515
}

TEST(LockService, EraseLeavesABlankCardThatReadsAsOne)
{
    LockService service{Settings{}};
    ASSERT_EQ(Ask(service, Issue(1, "2512161200", "01020A")).status, kOk);
    Exchange erased = Ask(service, zamrel::CardEraseRequest());
    ASSERT_EQ(erased.status, kOk);
    Exchange read = Ask(service, zamrel::ReadCardRequest());
    EXPECT_EQ(read.slots.cardData, erased.slots.cardData);
    EXPECT_EQ(CardPiece(read.slots.cardData, card::kIssueSerial), card::kBlankSerial);
    EXPECT_EQ(CardPiece(read.slots.cardData, card::kReadStatus), "01");

    // A type request carries the card data in its own text, so the service names the card from
    // that and not from what lies on the encoder.
    Exchange type = Ask(service, zamrel::CardTypeRequest(read.slots.cardData.c_str()));
    EXPECT_EQ(type.status, kOk);
    EXPECT_EQ(type.slots.cardType.substr(0, 1), "F");
}

TEST(LockService, WithoutACardReadSaysSoAndWritingFails)
{
    Settings settings;
    settings.cardPresent = false;
    LockService service(settings);

    Exchange read = Ask(service, zamrel::ReadCardRequest());
    EXPECT_EQ(read.status, kOk);
    // A read without a card still returns kOk. The absence shows only in the read status piece of
    // the data, so a caller has to look there as well.
    EXPECT_NE(CardPiece(read.slots.cardData, card::kReadStatus), card::kReadStatusCardPresent);
    EXPECT_EQ(Ask(service, Issue(1, "2512161200", "01020A")).status, kNoCard);
    EXPECT_EQ(Ask(service, zamrel::CardEraseRequest()).status, kNoCard);
    EXPECT_EQ(Ask(service, zamrel::CardIdRequest()).status, kNoCard);
    EXPECT_TRUE(service.Card().empty());
    // Beeping and telling a card type need no card.
    EXPECT_EQ(Ask(service, zamrel::BuzzerRequest(50)).status, kOk);
    EXPECT_EQ(Ask(service, zamrel::CardTypeRequest(ZAMREL_BLANK_CARD)).status, kOk);

    // The same service must take a write again once a card is there; the refusals before it leave
    // nothing behind.
    service.PutBlankCard();
    EXPECT_EQ(Ask(service, Issue(1, "2512161200", "01020A")).status, kOk);
}

TEST(LockService, CardIdIsTheChipSerial)
{
    Settings settings;
    settings.chipSerial = "0011AABB";
    LockService service(settings);
    Exchange id = Ask(service, zamrel::CardIdRequest());
    EXPECT_EQ(id.status, kOk);
    EXPECT_EQ(id.slots.cardId, "0011AABB");
}

TEST(LockService, CardTypeIsTheCodeAtItsPlace)
{
    LockService service{Settings{}};
    // Small hex letters are accepted too, and the reply gives the code as a capital: 'a' comes
    // back as 'A'.
    const char codes[] = "0123456789ABCDEFabcdef";
    for (const char *c = codes; *c; ++c) {
        std::string data(40, '0');
        // Places on the card are counted from 1, string indexes from 0.
        data[card::kTypeCode.first - 1] = *c;
        Exchange type = Ask(service, zamrel::CardTypeRequest(data.c_str()));
        EXPECT_EQ(type.status, kOk) << *c;
        ASSERT_FALSE(type.slots.cardType.empty()) << *c;
        EXPECT_EQ(type.slots.cardType[0], char(std::toupper(*c)));
        EXPECT_LE(type.slots.cardType.size(), unsigned(ZAMREL_CARDTYPE_BUFSIZE - 1));
    }
    Exchange blank = Ask(service, zamrel::CardTypeRequest(ZAMREL_BLANK_CARD));
    EXPECT_EQ(blank.slots.cardType, "F \xBF\xD5\xB0\xD7\xBF\xA8");  // "F 空白卡" in code page 936
}

// The names as a lock service in the field gives them, in Chinese in code
// page 936 (the demo's names), or in English when asked for.
TEST(LockService, CardTypeNamesInChineseOrEnglish)
{
    const struct {
        char code;
        const char *chinese;  // code page 936
        const char *english;
    } cases[] = {
        {'6', "6 \xBF\xCD\xC8\xCB\xBF\xA8", "6 guest card"},                    // 客人卡
        {'F', "F \xBF\xD5\xB0\xD7\xBF\xA8", "F blank card"},                    // 空白卡
        {'5', "5 \xD7\xE9\xBA\xC5\xC9\xE8\xD6\xC3\xBF\xA8", "5 group number setting card"},  // 组号设置卡
        {'9', "9 \xCE\xB4\xD6\xAA\xBF\xA8[\xCE\xDE\xB4\xCB\xC0\xE0\xD0\xCD]", "9 unknown card"},  // 未知卡[无此类型]
    };
    Settings english;
    english.englishCardTypes = true;
    // The two services differ in englishCardTypes alone and get the same data, so any difference
    // in the text comes from that setting. The code and the space after it are the same in both
    // languages.
    LockService inChinese{Settings{}}, inEnglish{english};
    for (const auto &c : cases) {
        std::string data(40, '0');
        data[card::kTypeCode.first - 1] = c.code;
        EXPECT_EQ(Ask(inChinese, zamrel::CardTypeRequest(data.c_str())).slots.cardType, c.chinese) << c.code;
        EXPECT_EQ(Ask(inEnglish, zamrel::CardTypeRequest(data.c_str())).slots.cardType, c.english) << c.code;
    }
}

TEST(LockService, BadRequestsGetAFailureStatusAndChangeNothing)
{
    // Each row breaks one rule. Lock numbers fail for their value, a missing digit, a letter that
    // is not hex, or being empty; times for the years 40 and 23, for 30 February, and for having
    // nine digits. A KR request needs each of its fields exactly once, in any order. The two kOk
    // rows show that the neighbouring forms do pass.
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"", kBadRequest}, {"XX", kBadRequest}, {"KI|CD00", kBadRequest}, {"KD|", kOk},
        {"KB", kBadRequest}, {"KB|BT", kBadRequest}, {"KB|BTx", kBadRequest}, {"KB|BT-1", kBadRequest},
        {"GI", kBadRequest}, {"GI|T5557", kBadRequest},
        {"GT", kBadRequest}, {"GT|CD123", kBadRequest}, {"GT|CD" + std::string(24, '0') + "G", kBadRequest},
        // guest cards: lock numbers, times, the other fields
        {Issue(1, "2512161200", "80020A"), kBadLockNo},
        {Issue(1, "2512161200", "01020"), kBadLockNo},
        {Issue(1, "2512161200", "01020G"), kBadLockNo},
        {Issue(1, "2512161200", ""), kBadLockNo},
        {Issue(1, "4001011200", "01020A"), kBadTime},
        {Issue(1, "2312311200", "01020A"), kBadTime},
        {Issue(1, "2502301200", "01020A"), kBadTime},
        {Issue(1, "251216120", "01020A"), kBadTime},
        {"KR|BN01|CN0|RN01020A|CT06|CO2512161200", kBadRequest},             // no LS
        {"KR|BN01|CN0|RN01020A|CT06|CO2512161200|LS1|LS2", kBadRequest},     // LS twice
        {"KR|BN01|CN0|RN01020A|CT06|CO2512161200|LS1|XX1", kBadRequest},     // stray field
        {"KR|BN02|CN0|RN01020A|CT06|CO2512161200|LS1", kBadRequest},         // building
        {"KR|BN01|CN0|RN01020A|CT07|CO2512161200|LS1", kBadRequest},         // not a guest card
        {"KR|BN01|CN256|RN01020A|CT06|CO2512161200|LS1", kBadRequest},
        {"KR|BN01|CN0|RN01020A|CT06|CO2512161200|LSx", kBadRequest},
        {"KR|LS1|CO2512161200|CT06|RN01020A|CN0|BN01", kOk},                // any order
    };
    for (const auto &c : cases) {
        // A new service for each row, so that an accepted request cannot change the card that a
        // later row starts from.
        LockService service{Settings{}};
        std::string before = service.Card();
        Exchange e = Ask(service, c.request);
        EXPECT_TRUE(e.answered);
        EXPECT_EQ(e.status, c.status) << c.request;
        // An accepted request may write to the card, so only refused ones are held to the old
        // contents.
        if (c.status != kOk) {
            EXPECT_EQ(service.Card(), before) << c.request;
        }
    }
}

TEST(LockService, GarbageNeverCrashesAndAlwaysGetsAStatus)
{
    // The seed is fixed, and this generator gives the same sequence everywhere, so a request that
    // fails once fails again on the next run.
    std::mt19937 random(7);
    const std::string alphabet = "KIRDBTGCNLSOA|0123456789F \r\n\x01\xff";
    // One service takes all 3000 requests, so whatever an earlier one changed is still there for
    // the later ones.
    LockService service{Settings{}};
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 119, so empty requests occur as well.
        std::string request(random() % 120, ' ');
        for (char &c : request) c = alphabet[random() % alphabet.size()];
        Exchange e = Ask(service, request);
        EXPECT_NE(e.status, -999) << zamrel::TrimControl(request);
    }
}

TEST(LockService, InjectedFailuresAnswerTheNextOperationsAlone)
{
    LockService service{Settings{}};
    std::string blank = service.Card();
    // The status comes first, then how many operations it applies to. The issue and the first
    // buzzer request use up the two, and the second buzzer request succeeds.
    service.FailNext(-7, 2);
    Exchange first = Ask(service, Issue(1, "2512161200", "01020A"));
    EXPECT_EQ(first.status, -7);
    EXPECT_EQ(first.slots.cardData, "");  // the status alone
    EXPECT_EQ(service.Card(), blank);     // nothing was written
    EXPECT_EQ(Ask(service, zamrel::BuzzerRequest(50)).status, -7);
    EXPECT_EQ(Ask(service, zamrel::BuzzerRequest(50)).status, kOk);
}

TEST(LockService, SilentAnswersNothingAndDelayIsPassedOn)
{
    Settings settings;
    settings.delayMs = 1500;
    LockService service(settings);
    // The service only states the delay in its answer; holding the reply back is left to the
    // caller.
    EXPECT_EQ(service.Handle("KB|BT50", kNow).delayMs, 1500u);
    service.SetSilent(true);
    Answer none = service.Handle("KB|BT50", kNow);
    EXPECT_FALSE(none.send);
    EXPECT_EQ(none.reply, "");
}

TEST(LockService, IssueTimeMustFitOnACard)
{
    LockService service{Settings{}};
    // Ask always uses kNow, so Handle is called directly here with a clock in the year 40. The
    // check-out time is one that passes elsewhere, so the refusal is owed to the clock.
    Answer answer = service.Handle(Issue(1, "2512161200", "01020A"), CardTime{40, 1, 1, 0, 0});
    zamrel::ReplySlots slots;
    zamrel::ParseReply(answer.reply, slots);
    EXPECT_EQ(slots.status, std::to_string(kBadTime));
}

TEST(SplitRequests, OneRequestPerLineOrPerPiece)
{
    // Text without a line end still counts as a request. Line ends and outer spaces are removed
    // and blank lines give nothing, so " KD \r\n\r\n" is the single request "KD".
    const struct {
        const char *received;
        std::vector<std::string> requests;
    } cases[] = {
        {"KI|", {"KI|"}},
        {"KI|\r\n", {"KI|"}},
        {"KB|BT50\nKI|\n", {"KB|BT50", "KI|"}},
        {" KD \r\n\r\n", {"KD"}},
        {"\r\n", {}},
        {"", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(SplitRequests(c.received), c.requests) << c.received;
}

TEST(Printable, KeepsALogLineOnOneLine)
{
    EXPECT_EQ(Printable("KI|"), "KI|");
    // The backslash is escaped as well, so a "\x0A" in the log can only stand for a real line
    // feed. The byte FF must come out as two hex digits even where char is signed.
    EXPECT_EQ(Printable("a\nb\\\xff"), "a\\x0Ab\\x5C\\xFF");
}

}  // namespace
}  // namespace locksim
