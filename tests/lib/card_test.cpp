// The card calls against the fake lock service: what goes on the wire, what
// comes back, and what happens without a reply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "library_with_a_link.h"
#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

using CardCalls = LibraryWithALink;

// Every card call, with plain arguments, and the request line it makes. The
// tests below go over all of them, each with a column of its own.
struct CardCallCase {
    const char *name;
    int (*call)(const ZamrelDll &, char *out);
    bool writesOutput;  // false: the call takes no output buffer
    const char *request;
};
const CardCallCase kCardCalls[] = {
    {"ReadCard", [](const ZamrelDll &d, char *b) { return d.ReadCard(1, b); }, true, "KI|"},
    {"GuestCard",
     [](const ZamrelDll &d, char *b) { return d.GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01020A", b); }, true,
     "KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1"},
    {"CardErase", [](const ZamrelDll &d, char *b) { return d.CardErase(1, 0, b); }, true, "KD"},
    {"Buzzer", [](const ZamrelDll &d, char *) { return d.Buzzer(1, 50); }, false, "KB|BT50"},
    {"ReadCardID_T5557", [](const ZamrelDll &d, char *b) { return d.ReadCardID_T5557(1, b); }, true, "GI|T557ID"},
    {"GetCardTypeByCardDataStr", [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr("C9", b); },
     true, "GT|CDC9"},
};

// A test's own row for a card call, found by name. A call without one fails
// the test: a new card call cannot be left out by accident.
template <typename Row, size_t N>
const Row *RowFor(const Row (&rows)[N], const CardCallCase &call)
{
    for (const Row &row : rows)
        if (std::strcmp(row.name, call.name) == 0) return &row;
    ADD_FAILURE() << call.name << " has no row in this test's table";
    return nullptr;
}

TEST(CardCallsBeforeAnyLink, FailWithoutSendingOrWriting)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    FakeLockService service;
    Sentinel out;
    for (const CardCallCase &c : kCardCalls) EXPECT_EQ(c.call(dll, out.data()), 10) << c.name;
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(service.Connections(), 0);

    // Needing nothing, these work at any time.
    char version[21];
    EXPECT_EQ(dll.GetDLLVersion(version), 0);
    EXPECT_STREQ(version, "Velkor-20250108-5555");
}

TEST_F(CardCalls, RequestLinesOnTheWire)
{
    // Beyond the plain calls: other arguments, ignored ones, numbers out of
    // range, and missing texts.
    struct Variant {
        const char *request;
        int (*call)(const ZamrelDll &, char *out);
    };
    const Variant variants[] = {
        {"KD", [](const ZamrelDll &d, char *b) { return d.CardErase(1, 99, b); }},
        {"KB|BT-5", [](const ZamrelDll &d, char *) { return d.Buzzer(1, -5); }},
        {"KB|BT0", [](const ZamrelDll &d, char *) { return d.Buzzer(1, 0); }},
        {"GT|CD5515ABCD", [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr("5515ABCD", b); }},
        {"GT|CD", [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr(nullptr, b); }},
        {"KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1",
         [](const ZamrelDll &d, char *b) {
             return d.GuestCard(1, 5, 0, 1, 0, 0, "2501011200", "2501091200", "01020A", b);
         }},
        {"KR|BN01|CN44|RN01020A|CT06|CO2501091200|LS0",
         [](const ZamrelDll &d, char *b) { return d.GuestCard(1, 5, 300, 256, 0, 0, "x", "2501091200", "01020A", b); }},
        {"KR|BN7|CN0|RN7|CT06|CO2501091200|LS1",
         [](const ZamrelDll &d, char *b) { return d.GuestCard(1, 5, 0, 1, 0, 0, nullptr, "2501091200", "7", b); }},
        {"KR|BN|CN0|RN|CT06|CO2501091200|LS1",
         [](const ZamrelDll &d, char *b) { return d.GuestCard(1, 5, 0, 1, 0, 0, nullptr, "2501091200", nullptr, b); }},
    };
    std::vector<Variant> all;
    for (const CardCallCase &c : kCardCalls) all.push_back({c.request, c.call});
    all.insert(all.end(), std::begin(variants), std::end(variants));

    service.SetDefault(Reply("AS0"));
    for (const Variant &c : all) {
        size_t before = service.Requests().size();
        char buffer[129];
        EXPECT_EQ(c.call(dll, buffer), 0) << c.request;
        auto lines = service.Lines();
        ASSERT_EQ(lines.size(), before + 1) << c.request;
        EXPECT_EQ(lines.back(), c.request);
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
        {"AS0 |CD01FF00", 0, "01FF00"},           // blanks around a field are no part of its value
        {"AS0\r\n|CD0123", 0, "0123"},
        {"CD0101 |AS0", 0, "0101"},
        {"AS0|CD0123  |CT1", 0, "0123"},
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
    struct Expected {
        const char *name;
        const char *output;  // what a call with an output buffer writes
        double minMs, maxMs;
    };
    const Expected expected[] = {
        {"ReadCard", kBlankCard, 3000, 6000},
        {"GuestCard", kBlankCard, 3000, 6000},
        {"CardErase", kBlankCard, 3000, 6000},
        {"Buzzer", nullptr, 2000, 4500},
        {"ReadCardID_T5557", "FFFFFFFFFFFFFFFF", 1900, 4500},
        {"GetCardTypeByCardDataStr", "", 1900, 4500},
    };
    service.SetDefault(NoReply());
    for (const CardCallCase &c : kCardCalls) {
        const Expected *e = RowFor(expected, c);
        if (!e) continue;
        Sentinel out;
        Stopwatch call;
        EXPECT_EQ(c.call(dll, out.data()), 1) << c.name;
        EXPECT_GE(call.Ms(), e->minMs) << c.name;
        EXPECT_LE(call.Ms(), UpperBoundMs(e->maxMs)) << c.name;
        if (c.writesOutput) EXPECT_EQ(out.Text(), e->output) << c.name;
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
    for (const CardCallCase &c : kCardCalls) {
        ASSERT_FALSE(PostedMessageWaiting()) << c.name;  // so the one awaited next is the stray reply's
        service.Send(0, "AS0|CDSTRAY|IDSTRAY|CTSTRAY");
        // Arrived, and this thread has not dispatched since.
        ASSERT_TRUE(WaitForPostedMessage(UpperBoundMs(3000))) << c.name;
        service.Script(Reply("AS7|CDOWN|IDOWN|CTOWN", 300));
        Sentinel out;
        Stopwatch call;
        EXPECT_EQ(c.call(dll, out.data()), 7) << c.name;
        EXPECT_GE(call.Ms(), 300) << c.name;  // it waited for its own answer
        if (c.writesOutput) EXPECT_EQ(out.Text(), "OWN") << c.name;
        else EXPECT_TRUE(out.Untouched()) << c.name;
    }
}

// A lock service that answers some requests only after the call has given up
// on them: the call that gives up closes its connection, so the late reply has
// nowhere to land and no later call takes another request's answer, while the
// calls answered in time get their own, on a new connection.
TEST_F(CardCalls, LateReplyNeverAnswersTheNextCall)
{
    auto late = std::make_shared<std::atomic<bool>>(false);
    // Each reply names its request in every field a call hands back.
    service.AnswerEach([late](const std::string &line) {
        const std::string name = line.substr(0, 2);
        const std::string reply = "AS0|CD" + name + "|CT" + name + "|ID" + name;
        return *late ? ReplyOnceGivenUp(reply) : Reply(reply);
    });
    struct Step {
        const char *name;  // the request's command
        int (*call)(const ZamrelDll &, char *out);
        bool late;  // answered only once the call has given up: it ends with 1
    };
    // A short wait and a long one given up, each followed by a call answered
    // in time.
    const Step steps[] = {
        {"GT", [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr("C9", b); }, true},
        {"KD", [](const ZamrelDll &d, char *b) { return d.CardErase(1, 0, b); }, false},
        {"KI", [](const ZamrelDll &d, char *b) { return d.ReadCard(1, b); }, true},
        {"GT", [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr("C9", b); }, false},
    };
    size_t sent = 0;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step &step = steps[i];
            *late = step.late;
            char out[129] = "";
            const int result = step.call(dll, out);
            // Success only ever with its own answer.
            if (result == 0) {
                EXPECT_STREQ(out, step.name) << step.name << ", round " << round;
            }
            EXPECT_EQ(result, step.late ? 1 : 0) << step.name << ", round " << round << ", output " << out;
            // Every request reached the service; one after a missed reply on
            // a new connection.
            const auto requests = service.Requests();
            ASSERT_EQ(requests.size(), ++sent) << step.name << ", round " << round;
            if (sent > 1 && steps[(i + std::size(steps) - 1) % std::size(steps)].late) {
                EXPECT_GT(requests[sent - 1].connection, requests[sent - 2].connection) << step.name << ", round " << round;
            }
        }
    }
}

// One read takes at most 16 KiB: a longer reply is read as its first piece,
// and the rest never answers the next call.
TEST_F(CardCalls, ReplyLongerThanOneReadIsReadAsItsFirstPiece)
{
    service.Script(Reply("AS0|CD0101|" + std::string(20000, 'X') + "|AS5|CDTAIL|IDTAIL"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "0101");
    service.Script(Reply("AS0|IDOWN", 200));
    char id[17];
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "OWN");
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
        PostMarker();
        EXPECT_EQ(c.call(out.data()), 10) << c.name;
        EXPECT_TRUE(TakeMarker()) << c.name << ": messages were dispatched (a pause or a wait)";
        EXPECT_TRUE(out.Untouched()) << c.name;
    }
    EXPECT_TRUE(service.Requests().empty());

    // The longest texts allowed go out unchanged, and the link still works.
    const std::string card128(128, 'F');
    char type[33];
    PostMarker();
    EXPECT_EQ(dll.GetCardTypeByCardDataStr(card128.c_str(), type), 0);
    EXPECT_FALSE(TakeMarker()) << "a call that waits for its reply dispatches messages";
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
    std::vector<std::string> exchanged;
    for (const CardCallCase &c : kCardCalls) {
        if (!c.writesOutput) continue;
        EXPECT_EQ(c.call(dll, nullptr), 10) << c.name;
        exchanged.push_back(c.request);
    }
    EXPECT_EQ(service.Lines(), exchanged);
}

// A reply field longer than the caller's buffer may hold never overruns it:
// the call writes its reset value and reports a library failure.
TEST_F(CardCalls, OverlongFieldsWriteTheResetValueOnly)
{
    struct Expected {
        const char *name;
        const char *tag;  // of the reply field the call hands over
        const char *written;
        size_t room;
    };
    const Expected expected[] = {
        {"ReadCard", "CD", kBlankCard, 129},
        {"GuestCard", "CD", kBlankCard, 129},
        {"CardErase", "CD", kBlankCard, 129},
        {"ReadCardID_T5557", "ID", "FFFFFFFFFFFFFFFF", 17},
        {"GetCardTypeByCardDataStr", "CT", "", 33},
    };
    const std::string huge(5000, '7');
    for (const CardCallCase &c : kCardCalls) {
        if (!c.writesOutput) continue;
        const Expected *e = RowFor(expected, c);
        if (!e) continue;
        service.Script(Reply("AS0|" + std::string(e->tag) + huge));
        Sentinel out;
        EXPECT_EQ(c.call(dll, out.data()), 10) << c.name;
        EXPECT_EQ(out.Text(), e->written) << c.name;
        EXPECT_EQ(out.FirstWrittenFrom(strlen(e->written) + 1), 8192u) << c.name;  // nothing past it
        EXPECT_LE(strlen(e->written) + 1, e->room) << c.name;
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

// A window whose handler calls the library from inside a card call: a
// message posted before the call is dispatched at the call's first pump, in
// its leading pause, its late pause or its wait for the reply, whichever the
// call has first.
struct NestedCall {
    const ZamrelDll *dll;
    int result = -100;
    bool dispatchedNothing = false;  // so it took no pause and waited for nothing
};

LRESULT CALLBACK NestingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        auto *nested = reinterpret_cast<NestedCall *>(lParam);
        PostMarker();
        nested->result = nested->dll->Buzzer(1, 77);
        nested->dispatchedNothing = TakeMarker();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CardCalls, CallFromAHandlerDuringAWaitIsRefused)
{
    HWND hwnd = MessageWindow(NestingWindowProc, L"ZamrelNestingTest");
    ASSERT_TRUE(hwnd);
    service.SetDefault(Reply("AS0|CDOUTER|IDOUTER|CTOUTER"));
    std::vector<std::string> sent;
    for (const CardCallCase &c : kCardCalls) {
        NestedCall nested{&dll};
        PostMessageW(hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&nested));
        Sentinel out;
        EXPECT_EQ(c.call(dll, out.data()), 0) << c.name;
        if (c.writesOutput) {
            EXPECT_EQ(out.Text(), "OUTER") << c.name;
        }
        EXPECT_EQ(nested.result, 10) << c.name;
        EXPECT_TRUE(nested.dispatchedNothing) << c.name << ": the nested call dispatched messages (a pause or a wait)";
        sent.push_back(c.request);
        EXPECT_EQ(service.Lines(), sent) << c.name;  // nothing of the nested call
    }
    DestroyWindow(hwnd);
}

// A call from another thread while this thread is inside a card call. The
// other thread runs from a handler of this thread's that the card call's wait
// dispatches, so its call falls within the wait however slowly that thread
// starts; the handler then takes in the reply that came meanwhile, as a
// caller's own nested message loop would, so that the card call ends with
// its answer however long that took.
struct OtherThreadCall {
    OtherThreadCall(const ZamrelDll &d, FakeLockService &s) : dll(&d), service(&s) {}
    const ZamrelDll *dll;
    FakeLockService *service;
    int result = -100;
    bool dispatchedNothing = false;
    Sentinel out;
};

LRESULT CALLBACK OtherThreadWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        auto *other = reinterpret_cast<OtherThreadCall *>(lParam);
        std::thread([other] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its queue, for the marker
            PostMarker();
            other->result = other->dll->ReadCard(1, other->out.data());
            other->dispatchedNothing = TakeMarker();
        }).join();
        if (other->service->WaitForRepliesSent(1, UpperBoundMs(5000))) DispatchPostedMessages(UpperBoundMs(5000));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CardCalls, CallFromAnotherThreadDuringAWaitIsRefused)
{
    HWND hwnd = MessageWindow(OtherThreadWindowProc, L"ZamrelOtherThreadTest");
    ASSERT_TRUE(hwnd);
    OtherThreadCall other(dll, service);
    service.Script(Reply("AS0|CT6"));
    // The card type call has no pause: the handler runs in its wait for the reply.
    PostMessageW(hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&other));
    char type[33];
    EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 0);
    EXPECT_STREQ(type, "6");
    EXPECT_EQ(other.result, 10);
    EXPECT_TRUE(other.dispatchedNothing) << "the other thread's call dispatched messages (a pause or a wait)";
    EXPECT_TRUE(other.out.Untouched());
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"GT|CDC9"});
    DestroyWindow(hwnd);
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
