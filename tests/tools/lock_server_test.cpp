// The simulator's socket loop on a free loopback port: several connections,
// replies in one piece, delays that hold up no one else, silence.
#include <condition_variable>

#include "sim_fixture.h"

namespace locksim {
namespace {

class LockServerTest : public SimulatorTest {};

TEST_F(LockServerTest, AnswersEachConnectionWithTheWholeReplyInOneRead)
{
    Start();
    Client first(Port()), second(Port());
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(second.Connected());

    std::string card = second.Ask("KI|");
    EXPECT_EQ(card.compare(0, 6, "AS0|CD"), 0) << card;
    EXPECT_EQ(card.size(), 6 + kCardTextLength);  // all of it in the first read

    EXPECT_EQ(first.Ask("KB|BT50"), "AS0");
}

TEST_F(LockServerTest, ALineEndedRequestFromATerminalIsAnswered)
{
    Start();
    Client c(Port());
    EXPECT_EQ(c.Ask("KB|BT50\r\n"), "AS0");
}

TEST_F(LockServerTest, ADelayedReplyHoldsUpNoOtherConnection)
{
    Start();
    Client slow(Port()), quick(Port());
    server_->WithService([](LockService &s) { s.SetDelay(3000); });
    slow.Send("KB|BT1");
    // The slow request must be taken before the delay is lifted.
    ASSERT_TRUE(WaitForLog("<- KB|BT1"));
    server_->WithService([](LockService &s) { s.SetDelay(0); });
    EXPECT_EQ(quick.Ask("KB|BT2"), "AS0");
    EXPECT_EQ(slow.ReadOnce(0), "");            // still waiting for its time
    EXPECT_EQ(slow.ReadOnce(10000), "AS0");     // and then it comes
}

TEST_F(LockServerTest, SilentTakesRequestsAndKeepsTheConnection)
{
    Start();
    Client c(Port());
    server_->WithService([](LockService &s) { s.SetSilent(true); });
    c.Send("KI|");
    EXPECT_EQ(c.ReadOnce(500), "");
    server_->WithService([](LockService &s) { s.SetSilent(false); });
    EXPECT_EQ(c.Ask("KB|BT50"), "AS0");
}

TEST_F(LockServerTest, AClosedConnectionLeavesTheOthersServed)
{
    Start();
    Client stays(Port());
    {
        Client leaves(Port());
        leaves.Send("KI|");
    }  // closed before its reply could be read
    EXPECT_EQ(stays.Ask("\x01garbage|||"), "AS2");
    EXPECT_EQ(stays.Ask("KB|BT50"), "AS0");
}

// Replies written to a client that has reset its connection: the first write
// fails, the next one meets a broken pipe, which must not end the process.
// The server goes on serving.
TEST_F(LockServerTest, RepliesToAClientThatHasGoneEndNothing)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;
    // Holds the server between taking a request and replying until the
    // client is gone.
    Start(Settings{}, [&] {
        server_->WatchRequests([&](const std::string &) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(kPromptMs), [&] { return gone; });
        });
    });
    Client leaves(Port());
    ASSERT_TRUE(leaves.Connected());
    leaves.Send("KB|BT50\nKB|BT50\nKB|BT50\n");
    ASSERT_TRUE(WaitForLog("<- KB|BT50"));
    leaves.Reset();
    {
        std::lock_guard<std::mutex> hold(mutex);
        gone = true;
    }
    changed.notify_all();

    ASSERT_TRUE(WaitForLog("closed"));
    Client stays(Port());
    EXPECT_EQ(stays.Ask("KB|BT50"), "AS0");
}

TEST_F(LockServerTest, LogsOneLinePerRequestAndReply)
{
    Start();
    {
        Client c(Port());
        ASSERT_EQ(c.Ask("KB|BT50"), "AS0");
    }
    server_->Stop();
    thread_.join();
    int requests = 0, replies = 0;
    for (const std::string &line : log_) {
        requests += line.find(" <- KB|BT50") != std::string::npos;
        replies += line.find(" -> AS0") != std::string::npos;
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(replies, 1);
}

TEST(LockServer, ATakenPortIsReported)
{
    LockServer first(Settings{}, nullptr), second(Settings{}, nullptr);
    ExpectATakenPortReported(first, second);
}

}  // namespace
}  // namespace locksim
