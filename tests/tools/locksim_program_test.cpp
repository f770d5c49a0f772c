// The simulator as a program: desk commands on its standard input, and a bad
// scenario file that stops it at start.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// What a shell command printed (standard output and error).
std::string Output(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

const std::string kLocksim = LOCKSIM_PROGRAM;

TEST(LocksimProgram, TakesDeskCommandsOnItsStandardInput)
{
    // It keeps serving after its input ends; timeout stops it.
    std::string out = Output("printf 'card none\\n\\nbogus 1\\nstate\\n' | timeout 2 " + kLocksim + " --port 0");
    EXPECT_NE(out.find("console: card none -> card: none on the encoder\n"), std::string::npos) << out;
    EXPECT_NE(out.find("console: bogus 1: unknown command \"bogus\" (help lists them)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("console: state\n  card: none on the encoder\n"), std::string::npos) << out;
}

TEST(LocksimProgram, ABadScenarioLineStopsItAtStart)
{
    const std::string path = ::testing::TempDir() + "locksim_bad_scenario.txt";
    std::ofstream(path) << "# a desk\ncard none\non KR 2: fail three\n";
    std::string out = Output("timeout 10 " + kLocksim + " --port 0 --script " + path + "; echo \"exit $?\"");
    EXPECT_EQ(out, "locksim: " + path + ":3: status \"three\" is not a number\nexit 2\n");
}

}  // namespace
