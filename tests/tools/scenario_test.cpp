// Scenario files: bad lines stop the start with file, line and reason; the
// steps run at start or when their request arrives, before its answer.
#include "sim_fixture.h"

#include <cstdio>
#include <fstream>

#include "locksim/scenario.h"

namespace locksim {
namespace {

TEST(ScenarioParse, ABadLineIsNamedWithItsFileAndNumber)
{
    const struct {
        const char *text, *error;
    } cases[] = {
        {"delay 10\n\n# fine so far\nsing\n", "desk.txt:4: unknown command \"sing\""},
        {"on KR 2 fail 3\n", "desk.txt:1: a trigger wants \"on REQUEST N: COMMAND\""},
        {"  # note\r\non XX 1: card none\r\n", "desk.txt:2: \"XX\" is no request"},
        {"on KR 0: card none\n", "desk.txt:1: a trigger wants \"on KR N:\""},
        {"on KR two: card none\n", "desk.txt:1: a trigger wants \"on KR N:\""},
        {"on KR 1 2: card none\n", "desk.txt:1: a trigger wants \"on KR N:\""},
        {"on KI 1:\n", "desk.txt:1: no command"},
        {"card none\non KI 3: delay many", "desk.txt:2: delay wants MS"},
    };
    for (const auto &c : cases) {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.Parse(c.text, "desk.txt", error)) << c.text;
        EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << c.text << " -> " << error;
    }
}

TEST(ScenarioParse, StepsKeepTheirLineTriggerAndCommand)
{
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.Parse("# start\n  delay 20\non KR 2: fail 3\n\non any 3:card none\n", "s", error))
        << error;
    std::vector<ScenarioStep> start = scenario.AtStart();
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].line, 2);
    EXPECT_EQ(start[0].command.kind, Command::Kind::Delay);

    EXPECT_TRUE(scenario.OnRequest("KR|BN01").empty());
    std::vector<ScenarioStep> second = scenario.OnRequest("KR|BN01");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].line, 3);
    EXPECT_EQ(second[0].text, "fail 3");
    std::vector<ScenarioStep> third = scenario.OnRequest("KI|");  // the third request of any kind
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].command.kind, Command::Kind::CardNone);
    EXPECT_TRUE(scenario.OnRequest("KR|BN01").empty());  // each step runs once
}

TEST(ScenarioLoad, AMissingFileIsNamed)
{
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(scenario.Load("/nonexistent/desk.txt", error));
    EXPECT_EQ(error, "/nonexistent/desk.txt: cannot be read");
}

class ScenarioTest : public SimulatorTest {
protected:
    void Play(const std::string &text)
    {
        std::string error;
        ASSERT_TRUE(scenario_.Parse(text, "desk.txt", error)) << error;
        Start(Settings{}, [&] { PlayScenario(scenario_, *server_, *desk_, [this](const std::string &l) { Log(l); }); });
    }
    Scenario scenario_;
};

const std::string kIssue = "KR|BN01|CN0|RN01020A|CT06|CO2612161200|LS1";

TEST_F(ScenarioTest, TheSecondIssueFailsAndTheThirdSucceeds)
{
    Play("on KR 2: fail 3\n");
    Client c(Port());
    EXPECT_EQ(c.Ask(kIssue).compare(0, 6, "AS0|CD"), 0);
    EXPECT_EQ(c.Ask("KI|").compare(0, 6, "AS0|CD"), 0);  // reads do not count as issues
    EXPECT_EQ(c.Ask(kIssue), "AS3");
    EXPECT_EQ(c.Ask(kIssue).compare(0, 6, "AS0|CD"), 0);
    EXPECT_TRUE(Logged("script line 1, on KR 2: fail 3 -> failures: the next 1 operation get AS3 alone"));
}

TEST_F(ScenarioTest, StartStepsAndTriggersOnAnyRequestReplayADesk)
{
    // A guest card and a slow encoder from the start; the card is taken away
    // as the third request arrives, and the second read is never answered.
    Play("card guest 01020A 2612161200\ndelay 150\non any 3: card none\non KI 2: silent on\n");
    Client c(Port());
    std::string first = c.Ask("KI|");
    EXPECT_EQ(first.compare(0, 10, "AS0|CD5521"), 0) << first;  // the guest card of the start
    EXPECT_EQ(c.Ask("KB|BT1"), "AS0");
    EXPECT_EQ(c.Ask("KD"), "AS3");  // no card any more
    EXPECT_EQ(c.Ask("GI|T557ID"), "AS3");
    EXPECT_EQ(c.Ask("KI|", 800), "");
    EXPECT_TRUE(Logged("script line 2: delay 150 -> replies: after 150 ms"));
}

}  // namespace
}  // namespace locksim
