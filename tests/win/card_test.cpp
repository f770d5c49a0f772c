// The card calls against the fake lock service: what goes on the wire, what
// comes back, and what happens without a reply.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fake_service.h"
#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

// A library with an open link to a running fake service.
class CardCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.module);
        ASSERT_TRUE(service.Listening());
        ASSERT_EQ(dll.initializeUSB(1), 0);
    }
    ZamrelDll dll = LoadFreshZamrel();
    FakeLockService service;
};

TEST(CardCallsBeforeAnyLink, FailWithoutSendingOrWriting)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    FakeLockService service;
    Sentinel out;
    EXPECT_EQ(dll.ReadCard(1, out.data()), 10);
    EXPECT_EQ(dll.GuestCard(1, 0, 0, 1, 0, 0, "2501011200", "2501091200", "01020A", out.data()), 10);
    EXPECT_EQ(dll.CardErase(1, 0, out.data()), 10);
    EXPECT_EQ(dll.Buzzer(1, 50), 10);
    EXPECT_EQ(dll.ReadCardID_T5557(1, out.data()), 10);
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9FF", out.data()), 10);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(service.Connections(), 0);

    // Needing nothing, these work at any time.
    char version[21];
    EXPECT_EQ(dll.GetDLLVersion(version), 0);
    EXPECT_STREQ(version, "Velkor-20250108-5555");
}

TEST_F(CardCalls, RequestLinesOnTheWire)
{
    struct Case {
        const char *expected;
        std::function<int(char *)> call;
    };
    const ZamrelDll &d = dll;
    const Case cases[] = {
        {"KI|", [&](char *b) { return d.ReadCard(1, b); }},
        {"KD", [&](char *b) { return d.CardErase(1, 99, b); }},
        {"KB|BT50", [&](char *) { return d.Buzzer(1, 50); }},
        {"KB|BT-5", [&](char *) { return d.Buzzer(1, -5); }},
        {"KB|BT0", [&](char *) { return d.Buzzer(1, 0); }},
        {"GI|T557ID", [&](char *b) { return d.ReadCardID_T5557(1, b); }},
        {"GT|CD5515ABCD", [&](char *b) { return d.GetCardTypeByCardDataStr("5515ABCD", b); }},
        {"GT|CD", [&](char *b) { return d.GetCardTypeByCardDataStr(nullptr, b); }},
        {"KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1",
         [&](char *b) { return d.GuestCard(1, 5, 0, 1, 0, 0, "2501011200", "2501091200", "01020A", b); }},
        {"KR|BN01|CN44|RN01020A|CT06|CO2501091200|LS0",
         [&](char *b) { return d.GuestCard(1, 5, 300, 256, 0, 0, "x", "2501091200", "01020A", b); }},
        {"KR|BN7|CN0|RN7|CT06|CO2501091200|LS1",
         [&](char *b) { return d.GuestCard(1, 5, 0, 1, 0, 0, nullptr, "2501091200", "7", b); }},
        {"KR|BN|CN0|RN|CT06|CO2501091200|LS1",
         [&](char *b) { return d.GuestCard(1, 5, 0, 1, 0, 0, nullptr, "2501091200", nullptr, b); }},
    };
    service.SetDefault(Reply("AS0"));
    for (const Case &c : cases) {
        size_t before = service.Requests().size();
        char buffer[129];
        EXPECT_EQ(c.call(buffer), 0) << c.expected;
        auto lines = service.Lines();
        ASSERT_EQ(lines.size(), before + 1) << c.expected;
        EXPECT_EQ(lines.back(), c.expected);
    }
}

TEST_F(CardCalls, ResultsAndOutputs)
{
    struct Case {
        const char *reply;
        int result;
        const char *card;
    };
    const Case cases[] = {
        {"AS0|CD01FF00", 0, "01FF00"},
        {"AS7|CD01FF00", 7, "01FF00"},            // the service's own code, passed through
        {"AS-3", -3, kBlankCard},                 // no CD: the blank card text
        {"CD01FF00", 1, "01FF00"},                // no status at all
        {"ASok|CD01FF00", 10, "01FF00"},          // written before the status fails
        {"AS0 |CD01FF00", 10, "01FF00"},          // the status is the blank after 0
        {"\r\n AS0|CD552101AB\r\n", 0, "551501AB"},  // trimmed; the prefix rewritten
        {"AS0|CD5522", 0, "5522"},
        {"AS0|as5|cd77", 0, kBlankCard},          // tags are upper case
        {"|", 1, kBlankCard},                     // ends the wait, fills nothing
    };
    for (const Case &c : cases) {
        service.Script(Reply(c.reply));
        char card[129];
        Stopwatch call;
        EXPECT_EQ(dll.ReadCard(1, card), c.result) << c.reply;
        EXPECT_STREQ(card, c.card) << c.reply;
        EXPECT_LT(call.Ms(), UpperBoundMs(1500)) << c.reply;  // answered long before the time-out
    }
}

TEST_F(CardCalls, WithoutReplyEachCallTimesOutWithItsResetValue)
{
    struct Case {
        const char *name;
        std::function<int(char *)> call;
        const char *output;  // null: no output buffer
        double minMs, maxMs;
    };
    const ZamrelDll &d = dll;
    const Case cases[] = {
        {"ReadCard", [&](char *b) { return d.ReadCard(1, b); }, kBlankCard, 3000, 6000},
        {"GuestCard",
         [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01020A", b); }, kBlankCard,
         3000, 6000},
        {"CardErase", [&](char *b) { return d.CardErase(1, 0, b); }, kBlankCard, 3000, 6000},
        {"Buzzer", [&](char *) { return d.Buzzer(1, 50); }, nullptr, 2000, 4500},
        {"ReadCardID_T5557", [&](char *b) { return d.ReadCardID_T5557(1, b); }, "FFFFFFFFFFFFFFFF", 1900,
         4500},
        {"GetCardTypeByCardDataStr", [&](char *b) { return d.GetCardTypeByCardDataStr("C9", b); }, "", 1900,
         4500},
    };
    service.SetDefault(NoReply());
    for (const Case &c : cases) {
        Sentinel out;
        Stopwatch call;
        EXPECT_EQ(c.call(out.data()), 1) << c.name;
        EXPECT_GE(call.Ms(), c.minMs) << c.name;
        EXPECT_LE(call.Ms(), UpperBoundMs(c.maxMs)) << c.name;
        if (c.output) EXPECT_EQ(out.Text(), c.output) << c.name;
        else EXPECT_TRUE(out.Untouched()) << c.name;
    }
}

TEST_F(CardCalls, CardTypeKeepsTheLastTypeReceived)
{
    char type[33];
    service.Script(Reply("AS0"));
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 0);
    EXPECT_STREQ(type, "");  // none received yet since loading
    service.Script(Reply("AS0|CT6"));
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 0);
    EXPECT_STREQ(type, "6");
    service.Script(Reply("AS4"));
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 4);
    EXPECT_STREQ(type, "6");
    // Other calls do not reset it either.
    service.Script(Reply("AS0|CD01"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    service.Script(NoReply());
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 1);
    EXPECT_STREQ(type, "6");
}

// A reply waiting on the connection, not yet dispatched, when a call starts
// (late for an earlier request, or pushed by the service unasked): no call
// takes it as its own answer, whether its pause comes before its reset, after
// it, or not at all.
TEST_F(CardCalls, StrayReplyNeverAnswersTheNextRequest)
{
    struct Case {
        const char *name;
        std::function<int(char *)> call;
        const char *output;  // null: no output buffer
    };
    const ZamrelDll &d = dll;
    const Case cases[] = {
        {"CardErase", [&](char *b) { return d.CardErase(1, 0, b); }, "OWN"},
        {"ReadCardID_T5557", [&](char *b) { return d.ReadCardID_T5557(1, b); }, "OWN"},
        {"GetCardTypeByCardDataStr", [&](char *b) { return d.GetCardTypeByCardDataStr("C9", b); }, "OWN"},
        {"ReadCard", [&](char *b) { return d.ReadCard(1, b); }, "OWN"},
        {"GuestCard", [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01", b); }, "OWN"},
        {"Buzzer", [&](char *) { return d.Buzzer(1, 50); }, nullptr},
    };
    for (const Case &c : cases) {
        service.Send(0, "AS0|CDSTRAY|IDSTRAY|CTSTRAY");
        Sleep(300);  // arrived, and this thread has not dispatched since
        service.Script(Reply("AS7|CDOWN|IDOWN|CTOWN", 300));
        Sentinel out;
        Stopwatch call;
        EXPECT_EQ(c.call(out.data()), 7) << c.name;
        EXPECT_GE(call.Ms(), 300) << c.name;  // it waited for its own answer
        if (c.output) {
            EXPECT_EQ(out.Text(), c.output) << c.name;
        }
    }
}

// The service answers a request after the call has given up, while the
// caller is busy elsewhere: the late reply does not become the next call's
// answer, so answers do not fall one request behind.
TEST_F(CardCalls, LateReplyDoesNotAnswerTheNextRequest)
{
    service.Script(Reply("AS0|IDQ1", 2500));
    char id[17];
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 1);
    EXPECT_STREQ(id, "FFFFFFFFFFFFFFFF");
    Sleep(1000);  // the late reply arrives meanwhile

    service.Script(Reply("AS0|IDQ2", 200));
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "Q2");
}

// A caller text that would change the request line, or is too long, is
// refused before anything happens: no pause, nothing sent, nothing written.
TEST_F(CardCalls, TextsThatCannotGoIntoARequestAreRefusedAtOnce)
{
    struct Case {
        const char *name;
        std::function<int(char *)> call;
    };
    const ZamrelDll &d = dll;
    const std::string long129(129, 'F');
    const Case cases[] = {
        {"lock number with |",
         [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01020A|CO3912312359", b); }},
        {"check-out time with a line end",
         [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200\r\n", "01020A", b); }},
        {"lock number of 129 characters",
         [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", long129.c_str(), b); }},
        {"card data with |", [&](char *b) { return d.GetCardTypeByCardDataStr("5521|CT9", b); }},
        {"card data with a tab", [&](char *b) { return d.GetCardTypeByCardDataStr("55\t21", b); }},
        {"card data of 129 characters", [&](char *b) { return d.GetCardTypeByCardDataStr(long129.c_str(), b); }},
    };
    service.SetDefault(Reply("AS0|CD01|CT6"));
    for (const Case &c : cases) {
        Sentinel out;
        Stopwatch call;
        EXPECT_EQ(c.call(out.data()), 10) << c.name;
        EXPECT_LT(call.Ms(), 90) << c.name;  // not even the 100 ms pause
        EXPECT_TRUE(out.Untouched()) << c.name;
    }
    EXPECT_TRUE(service.Requests().empty());

    // The longest texts allowed go out unchanged, and the link still works.
    const std::string card128(128, 'F');
    char type[33];
    EXPECT_EQ(dll.GetCardTypeByCardDataStr(card128.c_str(), type), 0);
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"GT|CD" + card128});
}

TEST_F(CardCalls, CloseUsbLeavesCardCallsWorking)
{
    dll.CloseUSB(0);
    service.Script(Reply("AS0|CD0101"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "0101");
}

TEST_F(CardCalls, NullOutputFailsAfterTheExchange)
{
    service.SetDefault(Reply("AS0|CD01|ID12|CT6"));
    EXPECT_EQ(dll.ReadCard(1, nullptr), 10);
    EXPECT_EQ(dll.GuestCard(1, 0, 0, 1, 0, 0, "", "", "01020A", nullptr), 10);
    EXPECT_EQ(dll.CardErase(1, 0, nullptr), 10);
    EXPECT_EQ(dll.ReadCardID_T5557(1, nullptr), 10);
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", nullptr), 10);
    EXPECT_EQ(service.Requests().size(), 5u);
}

// A reply field longer than the caller's buffer may hold never overruns it:
// the call writes its reset value and reports a library failure.
TEST_F(CardCalls, OverlongFieldsWriteTheResetValueOnly)
{
    struct Case {
        const char *name;
        std::string reply;
        std::function<int(char *)> call;
        const char *written;
        size_t room;
    };
    const ZamrelDll &d = dll;
    const std::string huge(5000, '7');
    const Case cases[] = {
        {"ReadCard", "AS0|CD" + huge, [&](char *b) { return d.ReadCard(1, b); }, kBlankCard, 129},
        {"GuestCard", "AS0|CD" + huge,
         [&](char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01020A", b); }, kBlankCard, 129},
        {"CardErase", "AS0|CD" + huge, [&](char *b) { return d.CardErase(1, 0, b); }, kBlankCard, 129},
        {"ReadCardID_T5557", "AS0|ID" + huge, [&](char *b) { return d.ReadCardID_T5557(1, b); },
         "FFFFFFFFFFFFFFFF", 17},
        {"GetCardTypeByCardDataStr", "AS0|CT" + huge,
         [&](char *b) { return d.GetCardTypeByCardDataStr("C9", b); }, "", 33},
    };
    for (const Case &c : cases) {
        service.Script(Reply(c.reply));
        Sentinel out;
        EXPECT_EQ(c.call(out.data()), 10) << c.name;
        EXPECT_EQ(out.Text(), c.written) << c.name;
        EXPECT_EQ(out.FirstWrittenFrom(strlen(c.written) + 1), 8192u) << c.name;  // nothing past it
        EXPECT_LE(strlen(c.written) + 1, c.room) << c.name;
    }

    // The longest fields that fit are handed over whole.
    const std::string card128(128, 'C'), type32(32, 'T'), id16(16, 'I');
    service.Script(Reply("AS0|CD" + card128));
    Sentinel card;
    EXPECT_EQ(dll.ReadCard(1, card.data()), 0);
    EXPECT_EQ(card.Text(), card128);
    EXPECT_EQ(card.FirstWrittenFrom(129), 8192u);
    service.Script(Reply("AS0|CT" + type32));
    Sentinel type;
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type.data()), 0);
    EXPECT_EQ(type.Text(), type32);
    service.Script(Reply("AS0|ID" + id16));
    Sentinel id;
    EXPECT_EQ(dll.ReadCardID_T5557(1, id.data()), 0);
    EXPECT_EQ(id.Text(), id16);
}

// A window whose handler calls the library while a card call is waiting.
struct NestedCall {
    const ZamrelDll *dll;
    int result = -100;
    double ms = -1;
};

LRESULT CALLBACK NestingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        auto *nested = reinterpret_cast<NestedCall *>(lParam);
        Stopwatch inner;
        nested->result = nested->dll->Buzzer(1, 77);
        nested->ms = inner.Ms();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CardCalls, CallFromAHandlerDuringAWaitIsRefused)
{
    HWND hwnd = MessageWindow(NestingWindowProc, L"ZamrelNestingTest");
    ASSERT_TRUE(hwnd);

    NestedCall nested{&dll};
    service.Script(Reply("AS0|CDOUTER", 400));
    PostMessageW(hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&nested));  // runs inside ReadCard's wait
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "OUTER");
    EXPECT_EQ(nested.result, 10);
    EXPECT_LT(nested.ms, UpperBoundMs(100));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"KI|"});
    DestroyWindow(hwnd);
}

TEST_F(CardCalls, CallFromAnotherThreadDuringAWaitIsRefused)
{
    service.Script(Reply("AS0|CT6", 800));
    int innerResult = -100;
    double innerMs = -1;
    Sentinel innerOut;
    std::thread other([&] {
        if (!service.WaitForRequests(1, 5000)) return;
        Stopwatch inner;
        innerResult = dll.ReadCard(1, innerOut.data());
        innerMs = inner.Ms();
    });
    char type[33];
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 0);
    other.join();
    EXPECT_STREQ(type, "6");
    EXPECT_EQ(innerResult, 10);
    EXPECT_LT(innerMs, UpperBoundMs(100));
    EXPECT_TRUE(innerOut.Untouched());
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"GT|CDC9"});
}

TEST(UnsupportedExports, AnswerMinusOneAndDoNothing)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    FakeLockService service;
    ASSERT_EQ(dll.initializeUSB(1), 0);
    EXPECT_EQ(dll.DirectReadUSB(1, 2), -1);
    EXPECT_EQ(dll.DirectWriteUSB(1, 2, 3), -1);
    EXPECT_EQ(dll.a_hex(1, 2, 3), -1);
    EXPECT_EQ(dll.hex_a(1, 2, 3), -1);
    EXPECT_EQ(dll.GetOpenRecordByDataStr(1, 2), -1);
    EXPECT_EQ(dll.ReadRecord(1, 2), -1);
    EXPECT_EQ(dll.LimitCard(1, 2, 3, 4, 5, 6, 7), -1);
    EXPECT_TRUE(service.Requests().empty());
    // The link is untouched.
    service.Script(Reply("AS0"));
    EXPECT_EQ(dll.Buzzer(1, 50), 0);
}

}  // namespace
}  // namespace zamrel::test
