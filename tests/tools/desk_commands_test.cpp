// The desk's commands against a running simulator: what a client sees over
// its socket after each one, and bad lines that change nothing.
#include "sim_fixture.h"

#include "core/card_data.h"
#include "locksim/card_writer.h"

namespace locksim {
namespace {

using Clock = std::chrono::steady_clock;

// The card data string of a read reply ("AS0|CD...").
std::string CardOf(const std::string &reply)
{
    // A wrong prefix is recorded as a failure but the test goes on; a reply with nothing after the
    // prefix gives an empty string, so substr is not called beyond its end.
    EXPECT_EQ(reply.compare(0, 6, "AS0|CD"), 0) << reply;
    return reply.size() > 6 ? reply.substr(6) : std::string();
}

class DeskCommandsTest : public SimulatorTest {};

// One connection stays open throughout, so each desk command must take effect on the next request
// of a client already connected.
TEST_F(DeskCommandsTest, CardCommandsChangeWhatAReadFinds)
{
    Start();
    Client c(Port());
    ASSERT_TRUE(c.Connected());

    Outcome none = desk_->Run("card none");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, "card: none on the encoder");
    EXPECT_EQ(CardOf(c.Ask("KI|")), NoCardText());
    // With no card on the encoder a read still succeeds, with the no-card text, whereas this
    // operation fails with status 3.
    EXPECT_EQ(c.Ask("KD"), "AS3");

    // The last argument is the generation. The lock number is given in lower case and must decode
    // in upper case.
    ASSERT_TRUE(desk_->Run("card guest 01020a 2612161200 7").ok);
    std::string guest = CardOf(c.Ask("KI|"));
    std::string lockNo, checkOut;
    ASSERT_TRUE(zamrel::DecodeLockNo(guest, lockNo));
    ASSERT_TRUE(zamrel::DecodeCheckOutTime(guest, checkOut));
    EXPECT_EQ(lockNo, "01020A");
    EXPECT_EQ(checkOut, "2612161200");
    EXPECT_EQ(guest.compare(0, 4, kGuestPrefix), 0);
    EXPECT_NE(State().find("Lock number: 01020A"), std::string::npos) << State();

    // Raw text is sent exactly as given, even when it is not hexadecimal, so a client can be shown
    // damaged card data.
    ASSERT_TRUE(desk_->Run("card raw 5515FFGG").ok);
    EXPECT_EQ(c.Ask("KI|"), "AS0|CD5515FFGG");

    ASSERT_TRUE(desk_->Run("card blank").ok);
    EXPECT_EQ(CardOf(c.Ask("KI|")), BlankCardText(Settings{}.chipSerial));
}

TEST_F(DeskCommandsTest, FailAnswersTheNextOperationsWithTheStatusThenStops)
{
    Start();
    Client c(Port());
    // Each operation of either kind uses up one of the two failures, so the third request is
    // answered normally.
    EXPECT_EQ(desk_->Run("fail 7 2").text, "failures: the next 2 operations get AS7 alone");
    EXPECT_EQ(c.Ask("KB|BT1"), "AS7");
    EXPECT_EQ(c.Ask("KI|"), "AS7");
    EXPECT_EQ(c.Ask("KB|BT1"), "AS0");

    // Cancelled before any request is made, so the next reply must be a success.
    ASSERT_TRUE(desk_->Run("fail -4").ok);
    ASSERT_TRUE(desk_->Run("fail off").ok);
    EXPECT_EQ(c.Ask("KB|BT1"), "AS0");
}

TEST_F(DeskCommandsTest, DelayAndSilenceHoldTheReply)
{
    Start();
    Client c(Port());
    ASSERT_TRUE(desk_->Run("delay 300").ok);
    Clock::time_point sent = Clock::now();
    EXPECT_EQ(c.Ask("KB|BT1"), "AS0");
    // Only the lower bound is checked, since a busy machine may take longer than the delay.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(300));

    EXPECT_EQ(desk_->Run("silent on").text, "replies: never (silent: requests are taken, not answered)");
    // The wait is twice the delay still in force, so a reply that was merely late would be
    // noticed. Silence does not clear the delay: turning it off brings back the 300 ms.
    EXPECT_EQ(c.Ask("KB|BT1", 600), "");
    EXPECT_EQ(desk_->Run("silent off").text, "replies: after 300 ms");
    ASSERT_TRUE(desk_->Run("delay 0").ok);
    EXPECT_EQ(c.Ask("KB|BT1"), "AS0");
}

TEST_F(DeskCommandsTest, CloseEndsEveryConnectionAndNewOnesAreServed)
{
    Start();
    Client first(Port()), second(Port());
    // A client can be connected before the simulator has accepted it. An answered request from
    // each proves that both are being served, so the count of 2 below is certain.
    ASSERT_EQ(first.Ask("KB|BT1"), "AS0");
    ASSERT_EQ(second.Ask("KB|BT1"), "AS0");
    EXPECT_EQ(desk_->Run("close").text, "closing 2 connections");
    for (Client *c : {&first, &second}) {
        EXPECT_EQ(c->ReadOnce(kPromptMs), "");
        EXPECT_TRUE(c->Closed());
    }
    EXPECT_TRUE(WaitForLog("closed by the desk"));
    Client later(Port());
    EXPECT_EQ(later.Ask("KB|BT1"), "AS0");
}

TEST_F(DeskCommandsTest, ABadLineSaysWhatIsWrongAndChangesNothing)
{
    Start();
    // Starts from settings that differ from the defaults, so that a bad line which reset something
    // would also show in the state compared at the end.
    ASSERT_TRUE(desk_->Run("card guest 01020A 2612161200").ok);
    ASSERT_TRUE(desk_->Run("delay 50").ok);
    const std::string before = State();
    // Each line is paired with a fragment of its error. Among them are values just past a limit,
    // such as generation 256 and a delay of 600001, a date that does not exist (30 February), and
    // a capital letter in a command name. The "|" is refused because it separates the parts of a
    // reply.
    const struct {
        const char *line, *says;
    } cases[] = {
        {"", "no command"},
        {"dance", "unknown command \"dance\""},
        {"card", "card wants none, blank, guest or raw"},
        {"card none now", "no further argument"},
        {"card guest 01020A", "LOCKNO CHECKOUT"},
        {"card guest 010280 2612161200", "lock number \"010280\""},
        {"card guest 01020A 2312161200", "check-out \"2312161200\""},
        {"card guest 01020A 2602301200", "check-out"},
        {"card guest 01020A 2612161200 256", "generation \"256\""},
        {"card raw", "one card data string"},
        {"card raw a|b", "without \"|\""},
        {"fail", "fail wants STATUS"},
        {"fail x", "status \"x\""},
        {"fail 3 0", "count \"0\""},
        {"fail 3 1 1", "fail wants STATUS"},
        {"fail off now", "fail off takes no further argument"},
        {"delay -1", "delay wants MS"},
        {"delay 600001", "delay wants MS"},
        {"silent maybe", "silent wants on or off"},
        {"close now", "close takes no argument"},
        {"Card none", "unknown command"},
    };
    for (const auto &c : cases) {
        Outcome outcome = desk_->Run(c.line);
        EXPECT_FALSE(outcome.ok) << c.line;
        EXPECT_NE(outcome.text.find(c.says), std::string::npos) << c.line << " -> " << outcome.text;
        // An error must fit on one line, because Report puts it after the command on the same
        // line.
        EXPECT_EQ(outcome.text.find('\n'), std::string::npos) << c.line;
    }
    // One character more than the 128 a card data string may have.
    EXPECT_FALSE(desk_->Run("card raw " + std::string(129, 'A')).ok);
    EXPECT_EQ(State(), before);
}

TEST(Report, OneLineForAChangeOrAnErrorAndIndentedLinesForALongerText)
{
    // The space after the command is dropped, and an arrow leads to the new setting.
    EXPECT_EQ(Report("console", "delay 5 ", Outcome{true, "replies: after 5 ms"}),
              std::vector<std::string>{"console: delay 5 -> replies: after 5 ms"});
    // An error follows a colon instead of an arrow, and the control character is written out as
    // \x01, so a command from the page cannot put raw control bytes in the log.
    EXPECT_EQ(Report("page", "x\x01", Outcome{false, "unknown command"}),
              std::vector<std::string>{"page: x\\x01: unknown command"});
    // When the text has several lines, the command stands alone on the first and each line of the
    // answer is indented by two spaces.
    EXPECT_EQ(Report("console", "state", Outcome{true, "a\nb"}),
              (std::vector<std::string>{"console: state", "  a", "  b"}));
}

}  // namespace
}  // namespace locksim
