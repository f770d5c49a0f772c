// The library over operating-system calls that fail, stall or deliver in
// part: the socket layer's calls are swapped for stand-ins (platform/os_calls).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Un_main.h"
#include "fake_service.h"
#include "platform/os_calls.h"
#include "test_util.h"
#include "zamrel.h"

namespace zamrel::test {
namespace {

using platform::Os;

// What the stand-ins share with the test. Plain globals: the stand-ins are
// plain functions, as the real calls are.
struct Notifications {
    HWND window = nullptr;
    UINT message = 0;
};
Notifications notifications;
std::atomic<int> sendCalls{0};
std::atomic<int> recvCalls{0};
std::atomic<bool> sendStalled{false};

// A window of the caller's, with a message posted to it from inside a stalled
// send: it is handled only if the wait keeps dispatching meanwhile.
HWND callerWindow = nullptr;
Stopwatch postedAt;
void PostCallerMessage()
{
    postedAt = Stopwatch();
    PostMessageW(callerWindow, WM_APP, 0, 0);
}

int WSAAPI RecordingAsyncSelect(SOCKET s, HWND window, u_int message, long events)
{
    notifications = {window, message};
    return platform::RealOsCalls().WSAAsyncSelect(s, window, message, events);
}

// A send stuck for want of room until the caller's message has been handled:
// then the socket has room again, and Winsock says so as it does.
SOCKET stalledSocket = INVALID_SOCKET;
std::mutex stallMutex;
std::condition_variable stallEnded;

void EndStall()
{
    std::lock_guard<std::mutex> lock(stallMutex);
    if (!sendStalled.exchange(false)) return;
    PostMessageW(notifications.window, notifications.message, static_cast<WPARAM>(stalledSocket),
                 WSAMAKESELECTREPLY(FD_WRITE, 0));
    stallEnded.notify_all();
}

void StallUntilTheCallerMessageIsHandled(SOCKET s)
{
    stalledSocket = s;
    sendStalled = true;
    PostCallerMessage();
    // A library that never dispatches while the send is stuck fails the test
    // rather than hanging it: the room comes anyway, long after.
    std::thread([] {
        std::unique_lock<std::mutex> lock(stallMutex);
        if (!stallEnded.wait_for(lock, std::chrono::duration<double, std::milli>(UpperBoundMs(10000)),
                                 [] { return !sendStalled; })) {
            lock.unlock();
            EndStall();
        }
    }).detach();
}

int WouldBlock()
{
    WSASetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
}

// Takes three bytes, then has no room until the caller's message has been
// handled, then takes the rest.
int WSAAPI SendThreeThenStall(SOCKET s, const char *data, int length, int flags)
{
    switch (sendCalls++) {
    case 0: return platform::RealOsCalls().send(s, data, length < 3 ? length : 3, flags);
    case 1:
        StallUntilTheCallerMessageIsHandled(s);
        return WouldBlock();
    default: return sendStalled ? WouldBlock() : platform::RealOsCalls().send(s, data, length, flags);
    }
}

// A service that stopped reading: the send buffer never has room again.
int WSAAPI SendNeverRoom(SOCKET, const char *, int, int)
{
    if (sendCalls++ == 0) PostCallerMessage();
    return WouldBlock();
}

int WSAAPI SendThreeThenNeverRoom(SOCKET s, const char *data, int length, int flags)
{
    if (sendCalls++ == 0) return platform::RealOsCalls().send(s, data, length < 3 ? length : 3, flags);
    return WouldBlock();
}

// Reads the start of a reply, then the connection fails.
int WSAAPI RecvFailsMidReply(SOCKET s, char *buffer, int length, int flags)
{
    if (recvCalls++ == 0) {
        platform::RealOsCalls().recv(s, buffer, length < 4 ? length : 4, flags);
        WSASetLastError(WSAECONNRESET);
        return SOCKET_ERROR;
    }
    return platform::RealOsCalls().recv(s, buffer, length, flags);
}

// A connection made only once the test lets it (connectMayGo), say after the
// card call that needed it has given up: slower than any wait, however slow
// the machine.
HANDLE connectMayGo = nullptr;
int WSAAPI ConnectWhenLetGo(SOCKET s, const sockaddr *address, int length)
{
    sockaddr_in to = *reinterpret_cast<const sockaddr_in *>(address);
    std::thread([=] {
        WaitForSingleObject(connectMayGo, static_cast<DWORD>(UpperBoundMs(30000)));
        platform::RealOsCalls().connect(s, reinterpret_cast<const sockaddr *>(&to), length);
    }).detach();
    return WouldBlock();
}

SOCKET WSAAPI NoSocket(int, int, int)
{
    WSASetLastError(WSAEMFILE);
    return INVALID_SOCKET;
}
int WSAAPI ConnectRefusedAtOnce(SOCKET, const sockaddr *, int)
{
    WSASetLastError(WSAENETUNREACH);
    return SOCKET_ERROR;
}
int WSAAPI NoAsyncSelect(SOCKET, HWND, u_int, long)
{
    WSASetLastError(WSAENOBUFS);
    return SOCKET_ERROR;
}
HWND WINAPI NoWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
INT WSAAPI NoAddress(PCSTR, PCSTR, const ADDRINFOA *, PADDRINFOA *) { return WSAHOST_NOT_FOUND; }

// Each test opens a link of its own (a first opening) to a fresh service,
// and puts the real calls back at the end.
class OsFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        Os() = platform::RealOsCalls();
        Os().WSAAsyncSelect = RecordingAsyncSelect;
        sendCalls = 0;
        recvCalls = 0;
        sendStalled = false;
        ASSERT_TRUE(service.Listening());
        CloseUSB(0);
        ASSERT_EQ(ConnectToServer(nullptr, nullptr), 0);
        connection = service.Connections() - 1;
    }
    void TearDown() override { Os() = platform::RealOsCalls(); }

    FakeLockService service;
    int connection = 0;
};

// Notes when the caller's message was handled, and whether the request was
// still stuck then (and if so, gives it room).
int handledWhileStalled = 0;
int handled = 0;
double handledAfterMs = -1;
LRESULT CALLBACK NotingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        ++handled;
        handledAfterMs = postedAt.Ms();
        if (sendStalled) {
            ++handledWhileStalled;
            EndStall();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND NotingWindow()
{
    handled = handledWhileStalled = 0;
    handledAfterMs = -1;
    return callerWindow = MessageWindow(NotingWindowProc, L"ZamrelOsFaultTest");
}

TEST_F(OsFaults, PartialSendThenWouldBlockFinishesOnWritableWhileMessagesFlow)
{
    HWND hwnd = NotingWindow();
    ASSERT_TRUE(hwnd);
    Os().send = SendThreeThenStall;
    // The reply once the request's end is in, whether the service reads the
    // two pieces apart or together.
    service.AnswerEach([](const std::string &piece) {
        return piece.size() >= 3 && piece.compare(piece.size() - 3, 3, "LS1") == 0 ? Reply("AS0|CDWRITTEN") : NoReply();
    });
    char card[129];
    EXPECT_EQ(GuestCard(1, 0, 0, 1, 0, 0, "", "2501091200", "01020A", card), 0);
    EXPECT_STREQ(card, "WRITTEN");
    std::string received;
    for (const std::string &piece : service.Lines()) received += piece;
    EXPECT_EQ(received, "KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1");
    EXPECT_EQ(handledWhileStalled, 1);
    DestroyWindow(hwnd);
}

TEST_F(OsFaults, SendThatNeverGetsRoomEndsWithTheWaitAndSendsNothingLater)
{
    HWND hwnd = NotingWindow();
    ASSERT_TRUE(hwnd);
    Os().send = SendNeverRoom;
    char id[17];
    Stopwatch call;
    EXPECT_EQ(ReadCardID_T5557(1, id), 1);
    const double ms = call.Ms();
    EXPECT_GE(ms, 2000);
    EXPECT_LE(ms, UpperBoundMs(4500));
    EXPECT_EQ(handled, 1);
    // The stuck send held up no message: a send that did would hold it at
    // least until its wait of 2 s ended, if it let it through at all.
    EXPECT_LT(handledAfterMs, UpperBoundMs(1500));
    EXPECT_STREQ(id, "FFFFFFFFFFFFFFFF");

    // Nothing of it went out, so nothing was cut: with room again the link
    // carries the next request alone.
    Os().send = platform::RealOsCalls().send;
    PumpMessages(300);
    service.Script(Reply("AS0|ID0011223344556677"));
    EXPECT_EQ(ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"GI|T557ID"});
    DestroyWindow(hwnd);
}

// A request cut short by the end of its wait ends as one that got no reply:
// its connection is closed, and the next card call opens a new one.
TEST_F(OsFaults, RequestCutByTheDeadlineClosesTheConnection)
{
    Os().send = SendThreeThenNeverRoom;
    service.SetDefault(NoReply());
    char type[33];
    Stopwatch call;
    EXPECT_EQ(GetCardTypeByCardDataStr("5521", type), 1);
    EXPECT_LE(call.Ms(), UpperBoundMs(4500));
    // The three bytes that went out are all the service ever gets: the rest
    // cannot run into a later request on the same connection.
    EXPECT_TRUE(service.WaitForEnd(connection, UpperBoundMs(3000)));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"GT|"});
    EXPECT_EQ(VisibleWindowsOfThisProcess(), 0);

    Os().send = platform::RealOsCalls().send;
    service.Script(Reply("AS0|CT6"));
    EXPECT_EQ(GetCardTypeByCardDataStr("5521", type), 0);
    EXPECT_STREQ(type, "6");
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].line, "GT|CD5521");
    EXPECT_EQ(requests[1].connection, connection + 1);
}

TEST_F(OsFaults, ReceiveErrorInTheMiddleOfAReplyIsSwallowed)
{
    Os().recv = RecvFailsMidReply;
    service.Script(Reply("AS0|CD0101"));
    char card[129];
    Stopwatch call;
    EXPECT_EQ(ReadCard(1, card), 1);
    EXPECT_GE(call.Ms(), 3000);
    EXPECT_STREQ(card, kBlankCard);
    EXPECT_EQ(VisibleWindowsOfThisProcess(), 0);

    // A restart brings the link back.
    Os().recv = platform::RealOsCalls().recv;
    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);
    service.Script(Reply("AS0|CD0202"));
    EXPECT_EQ(ReadCard(1, card), 0);
    EXPECT_STREQ(card, "0202");
}

// A request made while the connection is still being made, whose wait ends
// before the connection does, never goes out.
TEST_F(OsFaults, RequestNotSentWithinItsWaitIsNeverSent)
{
    connectMayGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(connectMayGo);
    Os().connect = ConnectWhenLetGo;
    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);  // restart: no wait
    char id[17];
    EXPECT_EQ(ReadCardID_T5557(1, id), 1);
    SetEvent(connectMayGo);
    ASSERT_TRUE(service.WaitForConnections(connection + 2, UpperBoundMs(5000)));
    ASSERT_TRUE(DispatchPostedMessages(UpperBoundMs(3000)));  // the connection is made now
    EXPECT_TRUE(service.Requests().empty());

    service.Script(Reply("AS0|ID0011223344556677"));
    EXPECT_EQ(ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].connection, connection + 1);
    CloseHandle(connectMayGo);  // the connection was made: nothing waits on it any more
}

// Whatever part of opening a link fails: the opening reports 1, card calls
// report 1 (no reply: each tries to open a connection again, which fails the
// same way), nothing shows, nothing crashes.
TEST_F(OsFaults, OpeningThatCannotBeMadeReportsOne)
{
    struct Case {
        const char *name;
        std::function<void()> install;
    };
    const Case cases[] = {
        {"no window", [] { Os().CreateWindowExW = NoWindow; }},
        {"no async select", [] { Os().WSAAsyncSelect = NoAsyncSelect; }},
        {"no socket", [] { Os().socket = NoSocket; }},
        {"no address", [] { Os().getaddrinfo = NoAddress; }},
        {"connect refused at once", [] { Os().connect = ConnectRefusedAtOnce; }},
    };
    for (const Case &c : cases) {
        c.install();
        const int before = service.Connections();
        CloseUSB(0);
        EXPECT_EQ(ConnectToServer(nullptr, nullptr), 1) << c.name;
        char card[129];
        EXPECT_EQ(ReadCard(1, card), 1) << c.name;
        EXPECT_EQ(Buzzer(1, 50), 1) << c.name;
        EXPECT_EQ(service.Connections(), before) << c.name;
        EXPECT_EQ(VisibleWindowsOfThisProcess(), 0) << c.name;
        Os() = platform::RealOsCalls();
    }
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace zamrel::test
