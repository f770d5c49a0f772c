// The simulator's command line.
#include <gtest/gtest.h>

#include "locksim/options.h"

namespace locksim {
namespace {

// Checks how the simulator's command line becomes Options: the defaults, the values given, help,
// and what is refused. The tests go through Parse, which lets them write the arguments as a braced
// list; its result says whether to run, show help or stop, and the error text names what was
// wrong. Each row of the table of refusals gets its own Options, so none inherits another's
// values.
Parsed Parse(std::vector<std::string> args, Options &options, std::string &error)
{
    return ParseOptions(args, options, error);
}

TEST(Options, DefaultsServeTheLibrarysPortWithABlankCard)
{
    Options o;
    std::string error;
    ASSERT_EQ(Parse({}, o, error), Parsed::Run);
    EXPECT_EQ(o.port, 10086);
    EXPECT_TRUE(o.settings.cardPresent);
    EXPECT_FALSE(o.settings.silent);
    EXPECT_EQ(o.settings.failCount, 0u);
    EXPECT_EQ(o.settings.delayMs, 0u);
    EXPECT_FALSE(o.page);  // the page is off unless asked for
    EXPECT_EQ(o.scriptFile, "");
}

TEST(Options, EachOptionReachesTheSettings)
{
    Options o;
    std::string error;
    // Values may follow as the next argument or after an equals sign. "-3" after --fail is taken
    // as its value, not as an option, and the chip serial is stored in capitals.
    ASSERT_EQ(Parse({"--port", "0", "--hotel=196610", "--chip", "00aabbcc", "--no-card", "--delay", "2500",
                     "--fail", "-3", "--fail-count=4", "--silent", "--script", "desk.txt", "--http=8080"},
                    o, error),
              Parsed::Run)
        << error;
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.settings.hotelId, 196610ul);
    EXPECT_EQ(o.settings.chipSerial, "00AABBCC");
    EXPECT_FALSE(o.settings.cardPresent);
    EXPECT_EQ(o.settings.delayMs, 2500u);
    EXPECT_EQ(o.settings.failStatus, -3);
    EXPECT_EQ(o.settings.failCount, 4u);
    EXPECT_TRUE(o.settings.silent);
    EXPECT_EQ(o.scriptFile, "desk.txt");
    EXPECT_TRUE(o.page);
    EXPECT_EQ(o.pagePort, 8080);
}

TEST(Options, FailAloneMeansTheNextOperation)
{
    Options o;
    std::string error;
    // The count is 0 by default, so --fail has to raise it to 1 or nothing would fail. A
    // --fail-count without --fail is refused below.
    ASSERT_EQ(Parse({"--fail", "6"}, o, error), Parsed::Run);
    EXPECT_EQ(o.settings.failStatus, 6);
    EXPECT_EQ(o.settings.failCount, 1u);
}

TEST(Options, HelpWinsOverEverything)
{
    Options o;
    std::string error;
    EXPECT_EQ(Parse({"--port", "1", "--help"}, o, error), Parsed::Help);
    EXPECT_EQ(Parse({"-h"}, o, error), Parsed::Help);
}

TEST(Options, WrongOnesAreNamed)
{
    // A switch such as --silent takes no value, an empty value counts as missing, and 65536 is one
    // past the highest port.
    const struct {
        std::vector<std::string> args;
        const char *mentioned;
    } cases[] = {
        {{"--port"}, "--port"},          {{"--port", "65536"}, "--port"}, {{"--port", "x"}, "--port"},
        {{"--hotel", "16384"}, "--hotel"}, {{"--hotel", "-1"}, "--hotel"},
        {{"--chip", "12345"}, "--chip"}, {{"--chip", "1234567G"}, "--chip"},
        {{"--delay", "-5"}, "--delay"},  {{"--fail", "1.5"}, "--fail"},
        {{"--fail-count", "2"}, "--fail-count"}, {{"--silent=1"}, "--silent"},
        {{"--script"}, "--script"},      {{"--script="}, "--script"},
        {{"--http", "65536"}, "--http"}, {{"--http", "x"}, "--http"},
        {{"--frobnicate"}, "--frobnicate"}, {{"10086"}, "10086"},
    };
    for (const auto &c : cases) {
        Options o;
        // 4242 is not the default port, so both a half-applied command line and a reset to the
        // defaults would show.
        o.port = 4242;
        std::string error;
        EXPECT_EQ(Parse(c.args, o, error), Parsed::Error) << c.mentioned;
        EXPECT_NE(error.find(c.mentioned), std::string::npos) << error;
        EXPECT_EQ(o.port, 4242);  // left alone
    }
}

}  // namespace
}  // namespace locksim
