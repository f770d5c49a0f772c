// The simulator's page over HTTP on a free loopback port: the documented
// actions, what they change, and the requests it turns away.
#include "sim_fixture.h"

#include <httplib.h>

#include "locksim/journal.h"
#include "locksim/web_page.h"

namespace locksim {
namespace {

// Runs the simulator's page beside the simulator itself, each on its own thread and free port, and
// drives the page through an HTTP client. The page works on the fixture's shared server and desk,
// so the effect of a posted command can be checked in the HTTP answer, in State(), over a raw
// socket Client, or in the log.
class WebPageTest : public SimulatorTest {
protected:
    void SetUp() override
    {
        // Must come first: Start() creates the server_ and desk_ that the page is built on.
        Start();
        // The page's lines go to log_ for Logged() and to journal_ for /state. The simulator's own
        // lines reach log_ alone, so they do not turn up in the journal.
        page_.reset(new WebPage(*server_, *desk_, journal_, [this](const std::string &l) {
            Log(l);
            journal_.Add(l);
        }));
        std::string error;
        ASSERT_TRUE(page_->Listen(0, error)) << error;
        pageThread_ = std::thread([this] { page_->Run(); });
        // Port() gives the number the system chose, so the client can be made only after
        // Listen(0).
        client_.reset(new httplib::Client("127.0.0.1", page_->Port()));
        client_->set_read_timeout(10, 0);
        host_ = "127.0.0.1:" + std::to_string(page_->Port());
    }
    void TearDown() override
    {
        // The page goes down before the simulator, because its thread may still use server_ and
        // desk_.
        page_->Stop();
        if (pageThread_.joinable()) pageThread_.join();
        SimulatorTest::TearDown();
    }
    httplib::Result Command(const std::string &line, const httplib::Headers &headers = {})
    {
        return client_->Post("/command", headers, line, "text/plain");
    }

    // Declared before page_, which holds on to it: members are destroyed in reverse order, so the
    // journal outlives the page.
    Journal journal_;
    std::unique_ptr<WebPage> page_;
    std::thread pageThread_;
    std::unique_ptr<httplib::Client> client_;
    std::string host_;
};

TEST_F(WebPageTest, ThePageHasTheDesksButtons)
{
    httplib::Result page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Remove card"), std::string::npos);
    EXPECT_NE(page->body.find("data-command=\"card none\""), std::string::npos);
}

TEST_F(WebPageTest, ACommandChangesTheServiceTheStateAndTheLog)
{
    Client c(Port());
    httplib::Result answer = Command("card guest 01020A 2612161200 2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.compare(0, 6, "card: "), 0) << answer->body;
    EXPECT_EQ(c.Ask("KI|").compare(0, 10, "AS0|CD5521"), 0);
    EXPECT_TRUE(Logged("page: card guest 01020A 2612161200 2 -> card: "));

    httplib::Result state = client_->Get("/state?from=0");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    // The one connection counted is the Client above, which is still open here.
    for (const char *part : {"[\"Lock number\",\"01020A\"]", "[\"Check-out\",\"2612161200 (2026-12-16 12:00)\"]",
                             "[\"Hotel\",\"1\"]", "\"connections\":1", "\"log\":[\"page: card guest 01020A"})
        EXPECT_NE(state->body.find(part), std::string::npos) << part << " in " << state->body;

    ASSERT_EQ(Command("card none")->status, 200);
    state = client_->Get("/state?from=0");
    EXPECT_NE(state->body.find("\"cardText\":\"\",\"card\":[]"), std::string::npos) << state->body;
}

TEST_F(WebPageTest, TheLogComesOnlyOnceFromTheNumberAskedFor)
{
    journal_.Add("first \"line\"");
    journal_.Add("second");
    httplib::Result all = client_->Get("/state?from=0");
    ASSERT_TRUE(all);
    // Lines are numbered from 0, so after two lines "next" is 2, and from=1 gives the second line
    // alone.
    EXPECT_NE(all->body.find("\"log\":[\"first \\\"line\\\"\",\"second\"],\"next\":2"), std::string::npos)
        << all->body;
    httplib::Result rest = client_->Get("/state?from=1");
    EXPECT_NE(rest->body.find("\"log\":[\"second\"],\"next\":2"), std::string::npos) << rest->body;
    EXPECT_EQ(client_->Get("/state?from=x")->status, 400);
}

TEST_F(WebPageTest, ABadCommandIsRefusedAndChangesNothing)
{
    const std::string before = State();
    // The last entry holds two commands that are valid by themselves; sent together they are
    // refused as a whole, and neither runs.
    for (const char *line : {"dance", "delay", "card none\ncard blank"}) {
        httplib::Result answer = Command(line);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << line;
    }
    EXPECT_EQ(State(), before);
}

TEST_F(WebPageTest, OnlyItsOwnPagesAndActionsAreServed)
{
    const std::string before = State();
    // A page of another site in the same browser, or a name that only
    // resolves to this address, must not drive the desk.
    EXPECT_EQ(Command("card none", {{"Origin", "http://example.test"}})->status, 403);
    // The port is the right one here, so the foreign name alone brings the 403.
    EXPECT_EQ(Command("card none", {{"Host", "example.test:" + std::to_string(page_->Port())}})->status, 403);
    EXPECT_EQ(State(), before);
    // The same command passes with the page's own origin, which shows that the headers caused the
    // refusals above.
    EXPECT_EQ(Command("card none", {{"Origin", "http://" + host_}})->status, 200);
    EXPECT_EQ(client_->Get("/command")->status, 404);
    EXPECT_EQ(client_->Post("/state", "", "text/plain")->status, 404);
    EXPECT_EQ(client_->Get("/etc/passwd")->status, 404);
}

TEST(WebPage, ATakenPortIsReported)
{
    LockServer server(Settings{}, nullptr);
    DeskCommands desk(server);
    Journal journal;
    WebPage first(server, desk, journal, nullptr), second(server, desk, journal, nullptr);
    ExpectATakenPortReported(first, second);
}

}  // namespace
}  // namespace locksim
