// Opening the link to the lock service, through the exported functions of a
// freshly loaded library.
#include <gtest/gtest.h>

#include <thread>

#include "fake_service.h"
#include "library_with_a_link.h"
#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

class Link : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dll.module); }
    ZamrelDll dll = LoadFreshZamrel();
};

// The tests that start from an open link.
class LinkOpen : public LibraryWithALink {};

TEST_F(Link, FirstOpeningWithServiceThenRestartAtOnce)
{
    FakeLockService service;
    ASSERT_TRUE(service.Listening());

    Stopwatch first;
    EXPECT_EQ(dll.initializeUSB(1), 0);
    // Connects at once, then keeps pumping for about a second.
    EXPECT_GE(first.Ms(), 950);
    EXPECT_LE(first.Ms(), UpperBoundMs(4000));
    EXPECT_EQ(service.Connections(), 1);

    // The link is open: a second call restarts the connection and does not
    // wait for it.
    Stopwatch second;
    EXPECT_EQ(dll.initializeUSB(7), 0);
    EXPECT_LT(second.Ms(), UpperBoundMs(500));
    EXPECT_TRUE(service.WaitForConnections(2, UpperBoundMs(3000)));

    // The restarted connection carries the next request.
    service.Script(Reply("AS0"));
    EXPECT_EQ(dll.Buzzer(1, 50), 0);
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(service.Requests()[0].connection, 1);
}

// A request made while the restarted connection is still being made goes
// out as soon as it is made, within the call's own wait.
TEST_F(LinkOpen, RequestRightAfterARestartIsSentOnceConnected)
{
    service.SetDefault(Reply("AS0|ID0011223344556677|CT6"));
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(dll.initializeUSB(1), 0);
        char id[17];
        Stopwatch call;
        EXPECT_EQ(dll.ReadCardID_T5557(1, id), 0) << round;
        EXPECT_STREQ(id, "0011223344556677") << round;
        EXPECT_LT(call.Ms(), UpperBoundMs(1500)) << round;
        ASSERT_EQ(dll.initializeUSB(1), 0);
        char type[33];
        EXPECT_EQ(dll.GetCardTypeByCardDataStr("C9", type), 0) << round;
        EXPECT_STREQ(type, "6") << round;
    }
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].connection, static_cast<int>(i) + 1);
}

// A service may write something the moment it accepts a connection. A
// request held until its connection is made goes out only after what came on
// that connection before then is dropped: it cannot pass for the answer.
TEST_F(LinkOpen, RequestHeldForItsConnectionIgnoresWhatCameBeforeIt)
{
    service.GreetOnAccept("AS0|IDGREETING|CTGREETING");
    service.SetDefault(Reply("AS7|IDOWN|CTOWN", 200));
    // The calls with no pause: nothing is dispatched between the restart and
    // the moment the request is handed to the socket.
    int (*const calls[])(const ZamrelDll &, char *) = {
        [](const ZamrelDll &d, char *b) { return d.ReadCardID_T5557(1, b); },
        [](const ZamrelDll &d, char *b) { return d.GetCardTypeByCardDataStr("C9", b); },
    };
    int connections = 1;
    for (auto call : calls) {
        ASSERT_EQ(dll.initializeUSB(1), 0);  // restart: returns before the connection is made
        // Accepted and greeted while this thread dispatches nothing: the
        // greeting is there before the library learns the connection is made.
        ASSERT_TRUE(service.WaitForConnections(++connections, UpperBoundMs(3000)));
        char out[33];
        EXPECT_EQ(call(dll, out), 7);
        EXPECT_STREQ(out, "OWN");
    }
}

// Once a link exists the library stays loaded: its socket window must never
// point into memory that was unmapped.
TEST_F(LinkOpen, LibraryWithALinkStaysLoadedAfterFreeLibrary)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(dll.module, path, MAX_PATH), 0u);
    EXPECT_TRUE(FreeLibrary(dll.module));
    ASSERT_EQ(GetModuleHandleW(path), dll.module);

    // Its socket still gets notifications, which run its window procedure.
    service.Send(0, "AS0|CDAFTER-UNLOAD");
    ASSERT_TRUE(DispatchPostedMessages(UpperBoundMs(3000)));
    service.Script(Reply("AS0|CDSTILL-THERE"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "STILL-THERE");
}

TEST_F(Link, FirstOpeningWithoutServiceReportsFailureAfterFullWait)
{
    Stopwatch opening;
    EXPECT_EQ(dll.ConnectToServer(nullptr, nullptr), 1);
    // 5 s for the connection, then 1 s more.
    EXPECT_GE(opening.Ms(), 5900);
    EXPECT_LE(opening.Ms(), UpperBoundMs(12000));
    EXPECT_EQ(VisibleWindowsOfThisProcess(), 0);

    // The link is still marked open: the next call takes the restart path,
    // which returns at once and now reaches the service.
    FakeLockService service;
    ASSERT_TRUE(service.Listening());
    Stopwatch restart;
    EXPECT_EQ(dll.ConnectToServer("1", "2"), 0);
    EXPECT_LT(restart.Ms(), UpperBoundMs(500));
    service.Script(Reply("AS0|CD0101"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "0101");
}

TEST_F(LinkOpen, CloseUsbKeepsTheConnectionAndTheNextOpeningAddsOne)
{
    dll.CloseUSB(1);
    dll.DisConnect();

    // Still connected after both: the card call goes out on connection 0.
    service.Script(Reply("AS0|CDFIRST"));
    char card[129];
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_STREQ(card, "FIRST");

    // The flag is cleared, so this is a first opening again: a new
    // connection, while the first one stays open.
    Stopwatch opening;
    EXPECT_EQ(dll.initializeUSB(1), 0);
    EXPECT_GE(opening.Ms(), 950);
    EXPECT_EQ(service.Connections(), 2);

    // A reply arriving on the old connection still fills the shared slots.
    service.Script(NoReply());
    std::thread late([&] {
        if (service.WaitForRequests(2, UpperBoundMs(5000))) service.Send(0, "AS0|CDFROM-OLD-LINK");
    });
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    late.join();
    EXPECT_STREQ(card, "FROM-OLD-LINK");
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 1);
}

TEST_F(LinkOpen, ServiceClosingTheConnectionIsSwallowedAndCallsTimeOut)
{
    service.Script(CloseConnection());
    char id[17];
    Stopwatch call;
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 1);
    EXPECT_STREQ(id, "FFFFFFFFFFFFFFFF");
    EXPECT_GE(call.Ms(), 1900);

    // Nothing reconnects by itself: the next request is not sent at all.
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 1);
    EXPECT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(VisibleWindowsOfThisProcess(), 0);

    // A restart brings it back.
    EXPECT_EQ(dll.initializeUSB(1), 0);
    ASSERT_TRUE(service.WaitForConnections(2, UpperBoundMs(3000)));
    service.Script(Reply("AS0|ID0011223344556677"));
    // The restarted socket connects while the caller dispatches.
    ASSERT_TRUE(DispatchPostedMessages(UpperBoundMs(3000)));
    EXPECT_EQ(dll.ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
}

TEST_F(LinkOpen, ReplySplitInTwoEndsTheWaitWithTheFirstPart)
{
    service.Script(ReplyInTwo("AS0|CD0101", 1500, "AABB"));
    char card[129];
    Stopwatch call;
    EXPECT_EQ(dll.ReadCard(1, card), 0);
    EXPECT_LT(call.Ms(), UpperBoundMs(1400));
    EXPECT_STREQ(card, "0101");
}

}  // namespace
}  // namespace zamrel::test
