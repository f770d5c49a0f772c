// The whole chain under Windows: the simulator on the library's port in this
// process, the DLL's card calls against it, and the command-line tool run as
// a child process.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "locksim/lock_server.h"
#include "loopback_listener.h"
#include "run_tool.h"
#include "zamrel.h"

namespace {

using locksim::LockServer;
using locksim::LockService;
using zamrel::test::RunTool;

// The one simulator all tests here share, set by the environment before the first test runs. Its
// callback appends to Log from the server's side while tests read it, so both take LogMutex.
LockServer *Server = nullptr;
std::mutex LogMutex;
std::vector<std::string> Log;

// Card type names in English, as the session lines below show them.
locksim::Settings EnglishNames()
{
    locksim::Settings settings;
    settings.englishCardTypes = true;
    return settings;
}

// One simulator for the whole program, and the link to it opened once, from
// the thread every test runs on.
class SimulatorOnTheLibrarysPort : public ::testing::Environment {
public:
    void SetUp() override
    {
        Server = new LockServer(EnglishNames(), [](const std::string &line) {
            std::lock_guard<std::mutex> hold(LogMutex);
            Log.push_back(line);
        });
        std::string error;
        // The library is given no port, so the simulator has to listen on the one it calls.
        ASSERT_TRUE(zamrel::support::ListenWhenFree([&] { return Server->Listen(10086, error); })) << error;
        thread_ = std::thread([] { Server->Run(); });
        // The link comes last, when the server is listening and its loop has been started to
        // answer.
        ASSERT_EQ(initializeUSB(0), ZAMREL_OK);
    }
    void TearDown() override
    {
        Server->Stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// Registered while globals are initialised, before any test runs; the variable exists just to make
// that call happen. GoogleTest takes ownership of the environment.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new SimulatorOnTheLibrarysPort);

// Tomorrow at 12:00 as "YYMMDDHHMM", as a front desk would check a guest out.
std::string TomorrowNoon()
{
    // Adds 24 hours to get tomorrow's date; the hour does not matter, since the format below
    // writes a literal 1200.
    std::time_t t = std::time(nullptr) + 24 * 3600;
    std::tm local{};
    localtime_s(&local, &t);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d1200", &local);
    return text;
}

// The local time in the same ten-digit form, used as the issue time: 16 December 2026, 12:00 gives
// "2612161200".
std::string Now()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &t);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M", &local);
    return text;
}

class LibrarySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator outlives each test, so whatever one may have left behind is undone here:
        // silence, delay, pending failures and the card. FailNext with a count of 0 leaves no
        // operation to fail.
        Server->WithService([](LockService &s) {
            s.SetSilent(false);
            s.SetDelay(0);
            s.FailNext(0, 0);
            s.PutBlankCard();
        });
    }
};

TEST_F(LibrarySession, IssuedCardsReadBackWithTheirLockNumberAndCheckOut)
{
    // Kept in a variable because the table below stores its c_str() pointer.
    const std::string tomorrow = TomorrowNoon();
    // Besides an ordinary stay, the rows try a check-out at the last minute of 2039 and one at
    // midnight on the leap day 29 February 2024.
    const struct {
        const char *lockNo;
        const char *eTime;
    } cases[] = {{"01020A", tomorrow.c_str()}, {"7F0001", "3912312359"}, {"000000", "2402290000"}};
    for (const auto &c : cases) {
        char written[ZAMREL_CARDDATA_BUFSIZE] = "", read[ZAMREL_CARDDATA_BUFSIZE] = "";
        ASSERT_EQ(GuestCard(0, 0, 0, 1, 0, 0, Now().c_str(), c.eTime, c.lockNo, written), ZAMREL_OK) << c.lockNo;
        ASSERT_EQ(ReadCard(0, read), ZAMREL_OK);
        // The lock service hands guest cards out as "5521...", the library
        // shows them as "5515..."; the rest is the card just written.
        EXPECT_EQ(std::string(written, 4), "5521");
        EXPECT_EQ(std::string(read, 4), "5515");
        EXPECT_STREQ(read + 4, written + 4);

        char lockNo[ZAMREL_LOCKNO_BUFSIZE] = "", eTime[ZAMREL_TIME_BUFSIZE] = "";
        // Both values are taken from the string that was read back, not from the one written, so
        // the library has to understand its own "5515" form.
        ASSERT_EQ(GetGuestLockNoByCardDataStr(0, read, lockNo), ZAMREL_OK);
        ASSERT_EQ(GetGuestETimeByCardDataStr(0, read, eTime), ZAMREL_OK);
        EXPECT_STREQ(lockNo, c.lockNo);
        EXPECT_STREQ(eTime, c.eTime);
    }
}

TEST_F(LibrarySession, AnErasedCardIsBlank)
{
    char data[ZAMREL_CARDDATA_BUFSIZE] = "";
    ASSERT_EQ(GuestCard(0, 0, 0, 1, 0, 0, Now().c_str(), TomorrowNoon().c_str(), "01020A", data), ZAMREL_OK);
    ASSERT_EQ(CardErase(0, 0, data), ZAMREL_OK);
    ASSERT_EQ(ReadCard(0, data), ZAMREL_OK);
    char type[ZAMREL_CARDTYPE_BUFSIZE] = "";
    ASSERT_EQ(GetCardTypeByCardDataStr(data, type), ZAMREL_OK);
    EXPECT_EQ(type[0], 'F') << type;
    char id[ZAMREL_CARDID_BUFSIZE] = "";
    ASSERT_EQ(ReadCardID_T5557(0, id), ZAMREL_OK);
    EXPECT_STREQ(id, "5A3C91E2");
}

TEST_F(LibrarySession, FailureStatusesReachTheCaller)
{
    // One failure is armed, so the first Buzzer call gets 7 unchanged and the second succeeds
    // again.
    Server->WithService([](LockService &s) { s.FailNext(7, 1); });
    EXPECT_EQ(Buzzer(0, 50), 7);
    EXPECT_EQ(Buzzer(0, 50), ZAMREL_OK);

    char data[ZAMREL_CARDDATA_BUFSIZE] = "";
    // The lock number ends in G, which is no hexadecimal digit.
    EXPECT_EQ(GuestCard(0, 0, 0, 1, 0, 0, Now().c_str(), TomorrowNoon().c_str(), "01028G", data),
              locksim::kBadLockNo);
    // 1 January 2040 is refused, while the last minute of 2039 is accepted in the read-back test
    // above.
    EXPECT_EQ(GuestCard(0, 0, 0, 1, 0, 0, Now().c_str(), "4001011200", "01020A", data), locksim::kBadTime);
    ASSERT_EQ(ReadCard(0, data), ZAMREL_OK);
    EXPECT_EQ(data[24], 'F');  // still the blank card
}

TEST_F(LibrarySession, NoCardOnTheEncoder)
{
    Server->WithService([](LockService &s) { s.RemoveCard(); });
    char data[ZAMREL_CARDDATA_BUFSIZE] = "";
    // A read without a card still returns ZAMREL_OK. The absence shows in the data, where
    // characters 4 and 5 are not "01"; issuing, in contrast, fails with a status.
    ASSERT_EQ(ReadCard(0, data), ZAMREL_OK);
    EXPECT_NE(std::string(data + 4, 2), "01");
    EXPECT_EQ(GuestCard(0, 0, 0, 1, 0, 0, Now().c_str(), TomorrowNoon().c_str(), "01020A", data), locksim::kNoCard);
}

TEST_F(LibrarySession, ADelayWithinTheWaitStillGetsTheReply)
{
    Server->WithService([](LockService &s) { s.SetDelay(700); });
    EXPECT_EQ(Buzzer(0, 50), ZAMREL_OK);
}

TEST_F(LibrarySession, ASilentServiceEndsTheWaitWithoutAReply)
{
    Server->WithService([](LockService &s) { s.SetSilent(true); });
    char data[ZAMREL_CARDDATA_BUFSIZE] = "";
    EXPECT_EQ(ReadCard(0, data), ZAMREL_NO_REPLY);
    // The caller's buffer does not stay empty: it holds the data of a blank card, so the status
    // has to be checked before the data is used.
    EXPECT_STREQ(data, ZAMREL_BLANK_CARD);
    Server->WithService([](LockService &s) { s.SetSilent(false); });
    // The link survives the missed reply; no new initializeUSB is needed.
    EXPECT_EQ(Buzzer(0, 50), ZAMREL_OK);
}

TEST_F(LibrarySession, ANewLinkIsServedBesideTheOldConnection)
{
    // Counts connections since the program began, so the test compares with the count taken
    // before, not with a fixed number.
    auto connections = [] {
        std::lock_guard<std::mutex> hold(LogMutex);
        int n = 0;
        for (const std::string &line : Log) n += line.find("-- connected") != std::string::npos;
        return n;
    };
    int before = connections();
    CloseUSB(0);
    ASSERT_EQ(initializeUSB(0), ZAMREL_OK);
    EXPECT_EQ(Buzzer(0, 50), ZAMREL_OK);
    EXPECT_EQ(connections(), before + 1);
}

TEST_F(LibrarySession, ToolExitStatusAndOutput)
{
    const std::string tomorrow = TomorrowNoon();
    // The order of the rows matters, because SetUp runs once for the whole table: "read" and
    // "type" show the card issued in the second row, and the refused issue with the 2040 date
    // leaves it in place. A status of 7 becomes the exit status as it is; -5 and 300 both end as
    // 100, with the real number in the text. Wrong command lines end as 101.
    const struct {
        std::string arguments;
        int failStatus;  // injected for the next operation; 0: none
        int exitStatus;
        std::string shown;
    } cases[] = {
        {"version", 0, 0, "Velkor-20250108-5555"},
        {"issue 01020A " + tomorrow + " 1", 0, 0, "Lock number:  01020A"},
        {"read", 0, 0, "Check-out:    " + tomorrow},
        {"beep", 7, 7, "Buzzer(50) returned 7 (a status of the lock service)"},
        {"beep", -5, 100, "returned -5"},
        {"beep", 300, 100, "returned 300"},
        {"issue 01020A 4001011200", 0, locksim::kBadTime, "GuestCard returned 5"},
        {"type", 0, 0, "Card type:    6 guest card"},
        {"decode 12", 0, ZAMREL_FAILED, "cannot be decoded"},
        {"issue 01020A", 0, 101, "issue wants"},
        {"frobnicate", 0, 101, "unknown command"},
        {"doctor --program", 0, 101, "doctor takes --program PATH at most"},
    };
    for (const auto &c : cases) {
        // Armed for a single operation, which this row's own call uses up, so the next row starts
        // without a failure.
        if (c.failStatus != 0) Server->WithService([&](LockService &s) { s.FailNext(c.failStatus, 1); });
        std::string output;
        EXPECT_EQ(RunTool(c.arguments, output), c.exitStatus) << c.arguments << "\n" << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << c.arguments << "\n" << output;
    }
}

}  // namespace
