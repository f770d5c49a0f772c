// The library's waits and its socket layer, driven directly.
#include <gtest/gtest.h>

#include <algorithm>

#include "Un_main.h"
#include "core/constants.h"
#include "fake_service.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "test_util.h"
#include <thread>

#include "zamrel.h"

namespace zamrel::test {
namespace {

int dispatched = 0;

LRESULT CALLBACK CountingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        ++dispatched;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CountingWindow() { return MessageWindow(CountingWindowProc, L"ZamrelCountingTest"); }

// A wait's limit, in the library's own unit, long enough for a slow machine.
unsigned Deadline(double ms) { return static_cast<unsigned>(UpperBoundMs(ms)); }

TEST(PumpUntil, ZeroReturnsAtOnceWithoutDispatching)
{
    HWND hwnd = CountingWindow();
    dispatched = 0;
    PostMessageW(hwnd, WM_APP, 0, 0);
    Stopwatch wait;
    platform::PumpUntil(0);
    // Returns (a bound that a busy machine holding the thread up never
    // reaches); that it does not wait shows in nothing being dispatched,
    // checked below.
    EXPECT_LT(wait.Ms(), UpperBoundMs(1000));
    EXPECT_EQ(dispatched, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, hwnd, WM_APP, WM_APP, PM_NOREMOVE));
    DestroyWindow(hwnd);
}

TEST(PumpUntil, DispatchesEverythingForTheWholeTime)
{
    HWND hwnd = CountingWindow();
    dispatched = 0;
    for (int i = 0; i < 3; ++i) PostMessageW(hwnd, WM_APP, 0, 0);
    // The lower bound on the clock the wait itself reads, so it is exact.
    const double start = platform::NowMs();
    Stopwatch wait;
    platform::PumpUntil(120);
    EXPECT_GE(platform::NowMs(), start + 120);
    EXPECT_LT(wait.Ms(), UpperBoundMs(1000));
    EXPECT_EQ(dispatched, 3);
    DestroyWindow(hwnd);
}

TEST(PumpUntil, EndsAsSoonAsTheConditionHolds)
{
    HWND hwnd = CountingWindow();
    dispatched = 0;
    // Posted from another thread while the wait sleeps.
    std::thread poster([hwnd] {
        Sleep(100);  // the wait is under way before the message comes
        PostMessageW(hwnd, WM_APP, 0, 0);
    });
    Stopwatch wait;
    bool done = platform::PumpUntil(Deadline(5000), [](void *) { return dispatched > 0; }, nullptr);
    poster.join();
    EXPECT_TRUE(done);
    EXPECT_LT(wait.Ms(), UpperBoundMs(1000));
    DestroyWindow(hwnd);
}

TEST(PumpUntil, KeepsAQuitRequestForTheCaller)
{
    PostQuitMessage(3);
    platform::PumpUntil(30);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// Records what the socket reports, in order.
struct Recorder : platform::SocketHandler {
    std::vector<std::string> events;
    void OnRead(platform::ClientSocket &s) override { events.push_back("read:" + s.ReceiveText()); }
    void OnError(platform::ClientSocket &, platform::SocketEvent e, int &code) override
    {
        events.push_back("error:" + std::to_string(static_cast<int>(e)));
        code = 0;
    }
};

TEST(ClientSocket, UnconnectedSocketSendsNothingAndReportsNothing)
{
    Recorder recorder;
    platform::ClientSocket socket(recorder);
    EXPECT_EQ(socket.SendText("KI|"), 0);
    socket.SetHost("127.0.0.1");
    socket.SetPort(FakeLockService::kPort);  // nobody listens
    ASSERT_TRUE(socket.Activate());
    EXPECT_EQ(socket.SendText("KI|"), 0);  // still connecting
    platform::PumpUntil(Deadline(3000), [](void *s) { return !static_cast<Recorder *>(s)->events.empty(); },
                        &recorder);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error:0"});  // the refused connect
    EXPECT_EQ(socket.SendText("KI|"), 0);
}

// Activates the socket towards the fake service and dispatches until it is
// connected.
bool ConnectToService(platform::ClientSocket &socket, const char *host)
{
    socket.SetHost(host);
    socket.SetPort(FakeLockService::kPort);
    if (!socket.Activate()) return false;
    auto connected = [](void *s) { return static_cast<platform::ClientSocket *>(s)->Connected(); };
    return platform::PumpUntil(Deadline(3000), connected, &socket);
}

TEST(ClientSocket, NotificationsInOrderOnTheActivatingThreadOnly)
{
    FakeLockService service;
    ASSERT_TRUE(service.Listening());
    Recorder recorder;
    platform::ClientSocket socket(recorder);
    ASSERT_TRUE(ConnectToService(socket, "localhost"));

    service.Script(ReplyInTwo("AS0|CD1", 300, "AS0|CD2"));
    service.Script(CloseConnection());
    EXPECT_EQ(socket.SendText("KI|"), 3);
    // Both parts sent, and their notification waiting.
    ASSERT_TRUE(service.WaitForRepliesSent(1, UpperBoundMs(3000)));
    ASSERT_TRUE(WaitForPostedMessage(UpperBoundMs(3000)));
    // Nothing ran while this thread did not dispatch.
    EXPECT_TRUE(recorder.events.empty());
    platform::PumpUntil(Deadline(3000), [](void *r) { return !static_cast<Recorder *>(r)->events.empty(); },
                        &recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"read:AS0|CD1AS0|CD2"}));

    socket.SendText("KD");
    platform::PumpUntil(Deadline(3000),
                        [](void *s) { return !static_cast<platform::ClientSocket *>(s)->Connected(); }, &socket);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(recorder.events.size(), 1u);  // a peer's orderly close is no error
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"KI|", "KD"}));
}

TEST(ClientSocket, UnknownHostOrBadPortCannotStart)
{
    Recorder recorder;
    platform::ClientSocket socket(recorder);
    socket.SetHost("");
    socket.SetPort(10086);
    EXPECT_FALSE(socket.Activate());
    socket.SetHost("127.0.0.1");
    socket.SetPort(70000);
    EXPECT_FALSE(socket.Activate());
    socket.SetHost("no-such-host.invalid");
    socket.SetPort(10086);
    EXPECT_FALSE(socket.Activate());
    EXPECT_TRUE(recorder.events.empty());
}

// However much the service sends at once, one read notification hands on at
// most kMaxReplyBytes, and the rest follows in later ones.
TEST(ClientSocket, OneReadHoldsAtMostTheReplyCap)
{
    FakeLockService service;
    ASSERT_TRUE(service.Listening());
    struct Sizes : platform::SocketHandler {
        std::vector<size_t> reads;
        size_t total = 0;
        void OnRead(platform::ClientSocket &s) override
        {
            reads.push_back(s.ReceiveText().size());
            total += reads.back();
        }
        void OnError(platform::ClientSocket &, platform::SocketEvent, int &code) override { code = 0; }
    } sizes;
    platform::ClientSocket socket(sizes);
    ASSERT_TRUE(ConnectToService(socket, "127.0.0.1"));
    ASSERT_TRUE(service.WaitForConnections(1, UpperBoundMs(3000)));

    const size_t flood = 4 * 1024 * 1024;
    std::thread sender([&] { service.Send(0, std::string(flood, '|')); });
    ASSERT_TRUE(WaitForPostedMessage(UpperBoundMs(3000)));  // the flood has begun to arrive
    platform::PumpUntil(Deadline(20000), [](void *s) { return static_cast<Sizes *>(s)->total >= flood; }, &sizes);
    sender.join();
    EXPECT_EQ(sizes.total, flood);
    ASSERT_FALSE(sizes.reads.empty());
    // No read held more than the cap, and the flood did reach it.
    EXPECT_EQ(*std::max_element(sizes.reads.begin(), sizes.reads.end()), kMaxReplyBytes);
}

// Waits for what the service sent to arrive, then dispatches its notification.
void DispatchArrival()
{
    ASSERT_TRUE(WaitForPostedMessage(UpperBoundMs(3000)));
    platform::PumpUntil(100);
    EXPECT_FALSE(PostedMessageWaiting());
}

// The reply parser at work on a real connection: unasked-for text lands in
// the shared slots as soon as the thread dispatches.
TEST(ReplySlots, FilledThroughTheSocket)
{
    FakeLockService service;
    ASSERT_EQ(ConnectToServer(nullptr, nullptr), 0);
    Replies = ReplySlots{};
    service.Send(0, "  AS5|CD0101|CT6|ID0011|XX9\r\n");
    DispatchArrival();
    EXPECT_EQ(Replies.raw, "AS5|CD0101|CT6|ID0011|XX9");
    EXPECT_EQ(Replies.status, "5");
    EXPECT_EQ(Replies.cardData, "0101");
    EXPECT_EQ(Replies.cardType, "6");
    EXPECT_EQ(Replies.cardId, "0011");

    // White space alone is no reply.
    Replies.raw.clear();
    service.Send(0, " \r\n");
    DispatchArrival();
    EXPECT_EQ(Replies.raw, "");
    EXPECT_EQ(Replies.status, "5");
}

}  // namespace
}  // namespace zamrel::test
