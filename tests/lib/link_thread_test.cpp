// The link stays on the thread that opened it: card calls made on other
// threads, a link opened again on another thread, and a thread that gets the
// id of one that has ended (put in place through the socket layer's
// operating-system calls, platform/os_calls).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Un_main.h"
#include "fake_service.h"
#include "platform/os_calls.h"
#include "test_util.h"
#include "zamrel.h"

namespace zamrel::test {
namespace {

using platform::Os;

// The library's socket windows (message-only windows of its class) of this
// process, or of one thread of it.
int SocketWindows(DWORD thread = 0)
{
    int count = 0;
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, L"ZamrelSocketWindow", nullptr)) != nullptr) {
        DWORD process = 0;
        DWORD owner = GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && (thread == 0 || owner == thread)) ++count;
    }
    return count;
}

// Runs `work` on a thread of its own while this thread either dispatches its
// messages, as a program's window loop does, or does not (blocked in a join).
template <typename Work>
void OnAnotherThread(bool dispatchMeanwhile, Work work)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        work();
        done = true;
    });
    while (dispatchMeanwhile && !done) PumpMessages(5);
    other.join();
}

// A first opening on this thread, to a fresh service, for each test.
class LinkThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        Os() = platform::RealOsCalls();
        ASSERT_TRUE(service.Listening());
        CloseUSB(0);
        ASSERT_EQ(ConnectToServer(nullptr, nullptr), 0);
    }
    void TearDown() override { Os() = platform::RealOsCalls(); }

    FakeLockService service;
};

// What another thread's card calls give and do, whether or not this thread
// dispatches meanwhile, and after a missed reply of this thread's own (its
// connection closed, the next call to make it again).
TEST_F(LinkThread, CardCallsFromAnotherThreadNeitherTakeNorDisturbTheLink)
{
    struct Case {
        const char *name;
        bool linkThreadMissedAReply;
        bool linkThreadDispatches;
    };
    const Case cases[] = {
        {"link thread waiting", false, false},
        {"link thread dispatching", false, true},
        {"after a missed reply, link thread waiting", true, false},
        {"after a missed reply, link thread dispatching", true, true},
    };
    // Whatever reaches the service is answered at once.
    service.SetDefault(Reply("AS0|CDFROM-SERVICE|ID0011223344556677"));
    for (const Case &c : cases) {
        char id[17];
        if (c.linkThreadMissedAReply) {
            service.Script(NoReply());
            EXPECT_EQ(ReadCardID_T5557(1, id), 1) << c.name;
        }
        const size_t requestsBefore = service.Requests().size();
        const int windowsBefore = SocketWindows();

        int results[2] = {-100, -100};
        double ms[2] = {-1, -1};
        int windowsOfTheOtherThread = -1;
        OnAnotherThread(c.linkThreadDispatches, [&] {
            for (int i = 0; i < 2; ++i) {
                char out[17];
                Stopwatch call;
                results[i] = ReadCardID_T5557(1, out);
                ms[i] = call.Ms();
            }
            windowsOfTheOtherThread = SocketWindows(GetCurrentThreadId());
        });

        // Refused at once, nothing sent, no window made for them.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(results[i], ZAMREL_FAILED) << c.name << ", call " << i;
            EXPECT_LT(ms[i], UpperBoundMs(500)) << c.name << ", call " << i;
        }
        EXPECT_EQ(service.Requests().size(), requestsBefore) << c.name;
        EXPECT_EQ(windowsOfTheOtherThread, 0) << c.name;

        // The link's own thread gets its next reply, on its one window.
        service.Script(Reply("AS0|ID8899AABBCCDDEEFF"));
        EXPECT_EQ(ReadCardID_T5557(1, id), 0) << c.name;
        EXPECT_STREQ(id, "8899AABBCCDDEEFF") << c.name;
        EXPECT_EQ(SocketWindows(), windowsBefore) << c.name;
    }
}

// Opening the link on another thread moves it there, and only that: the
// window it had is closed (once its thread dispatches), calls from the
// thread it left are refused, and opening it here again brings it back.
TEST_F(LinkThread, OpeningOnAnotherThreadMovesTheLinkAndLeavesNoSecondWindow)
{
    const int windowsBefore = SocketWindows();
    HANDLE mayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int openResult = -100, buzzerResult = -100;
    std::thread other([&] {
        openResult = ConnectToServer(nullptr, nullptr);  // a restart: the link is open
        service.Script(Reply("AS0"));
        buzzerResult = Buzzer(1, 50);
        SetEvent(opened);
        // Stays, window and all, until the test has counted.
        while (MsgWaitForMultipleObjects(1, &mayEnd, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    });
    ASSERT_EQ(WaitForSingleObject(opened, static_cast<DWORD>(UpperBoundMs(10000))), WAIT_OBJECT_0);
    EXPECT_EQ(openResult, 0);
    EXPECT_EQ(buzzerResult, 0);

    // This thread's window goes as soon as it dispatches.
    PumpMessages(200);
    EXPECT_EQ(SocketWindows(), windowsBefore);
    EXPECT_EQ(SocketWindows(GetCurrentThreadId()), windowsBefore - 1);

    char id[17];
    Stopwatch misplaced;
    EXPECT_EQ(ReadCardID_T5557(1, id), ZAMREL_FAILED);
    EXPECT_LT(misplaced.Ms(), UpperBoundMs(500));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"KB|BT50"});

    SetEvent(mayEnd);
    other.join();
    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);
    service.Script(Reply("AS0|ID0011223344556677"));
    EXPECT_EQ(ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
    EXPECT_EQ(SocketWindows(), windowsBefore);
    CloseHandle(mayEnd);
    CloseHandle(opened);
}

// The id of the thread that opened the link and then ended, handed to this
// thread by the stand-in below.
DWORD reusedId = 0;
DWORD WINAPI ReusedThreadId() { return reusedId; }

// A thread that gets the id of the ended thread that opened the link is
// still a thread the link does not report to, until it opens the link; then
// the link works for it like for any other.
TEST_F(LinkThread, ThreadWithAnEndedThreadsIdCanOpenAndUseTheLink)
{
    std::thread([&] {
        reusedId = GetCurrentThreadId();
        EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);
        service.Script(Reply("AS0"));
        EXPECT_EQ(Buzzer(1, 50), 0);
    }).join();  // its socket window ended with it
    Os().GetCurrentThreadId = ReusedThreadId;

    char id[17];
    Stopwatch beforeOpening;
    EXPECT_EQ(ReadCardID_T5557(1, id), ZAMREL_FAILED);
    EXPECT_LT(beforeOpening.Ms(), UpperBoundMs(500));

    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);
    service.Script(Reply("AS0|ID0011223344556677"));
    EXPECT_EQ(ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"KB|BT50", "GI|T557ID"}));
    EXPECT_EQ(SocketWindows(GetCurrentThreadId()), SocketWindows());
}

HWND WINAPI NoWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// A first opening that cannot even set the link up (no window here) reports
// 1 at once and still marks the link open, so the next opening restarts
// that link at once instead of making another one and waiting again.
TEST_F(LinkThread, FirstOpeningThatCannotBeSetUpStillMarksTheLinkOpen)
{
    CloseUSB(0);
    const int windowsBefore = SocketWindows();
    Os().CreateWindowExW = NoWindow;
    Stopwatch failed;
    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 1);
    EXPECT_LT(failed.Ms(), UpperBoundMs(500));
    Os() = platform::RealOsCalls();

    PostMarker();
    EXPECT_EQ(ConnectToServer(nullptr, nullptr), 0);
    EXPECT_TRUE(TakeMarker()) << "a first opening's waits ran: the link was not marked open";
    service.Script(Reply("AS0|ID0011223344556677"));
    char id[17];
    EXPECT_EQ(ReadCardID_T5557(1, id), 0);
    EXPECT_STREQ(id, "0011223344556677");
    EXPECT_EQ(SocketWindows(), windowsBefore + 1);
}

std::atomic<int> lookups{0};
INT WSAAPI CountedLookup(PCSTR name, PCSTR service, const ADDRINFOA *hints, PADDRINFOA *found)
{
    ++lookups;
    return platform::RealOsCalls().getaddrinfo(name, service, hints, found);
}

struct Quiet : platform::SocketHandler {
    void OnRead(platform::ClientSocket &socket) override { socket.ReceiveText(); }
    void OnError(platform::ClientSocket &, platform::SocketEvent, int &code) override { code = 0; }
};

// A host name is looked up when the socket is activated, and only then: a
// connection made again for a send goes to the address found, without a
// lookup that could block inside the send.
TEST(ClientSocketName, LookedUpOnceWhenActivated)
{
    FakeLockService service;
    ASSERT_TRUE(service.Listening());
    lookups = 0;
    Os() = platform::RealOsCalls();
    Os().getaddrinfo = CountedLookup;
    Quiet handler;
    platform::ClientSocket socket(handler);
    socket.SetHost("localhost");
    socket.SetPort(FakeLockService::kPort);
    ASSERT_TRUE(socket.Activate());
    EXPECT_EQ(lookups, 1);
    for (int round = 1; round <= 2; ++round) {
        socket.DeactivateUntilNextSend();
        socket.SendText("KB|BT50");  // goes out once the connection is made, told by a message
        for (Stopwatch wait; service.Requests().size() < static_cast<size_t>(round) && wait.Ms() < UpperBoundMs(5000);)
            PumpMessages(10);
    }
    EXPECT_EQ(lookups, 1);
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 2);
    Os() = platform::RealOsCalls();
}

}  // namespace
}  // namespace zamrel::test
