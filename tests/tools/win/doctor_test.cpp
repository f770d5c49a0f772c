// `zamrel doctor` as a child process, in the situations it is there to tell
// apart: the simulator on the lock service's port, nothing there, a service
// that takes requests and never answers, and front-desk programs with a
// Zamrel.dll beside them that does or does not fit.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "locksim/lock_server.h"
#include "loopback_listener.h"
#include "run_tool.h"
#include "zamrel.h"

namespace {

using zamrel::test::BesideThisProgram;
using zamrel::test::RunTool;

#ifdef _WIN64
const char kOwnWidth[] = "64-bit (x64)";
#else
const char kOwnWidth[] = "32-bit (x86)";
#endif

// The one request the doctor is expected to send: it asks for the type of card data carried in the
// request itself, so no card has to lie on the encoder.
const std::string kBlankCardType = std::string("GT|CD") + ZAMREL_BLANK_CARD;

struct DoctorRun {
    int status = -1;
    std::string output;
};

// Runs the tool to its end with the given arguments and keeps both its exit status and what it
// printed.
DoctorRun RunDoctor(const std::string &arguments = "")
{
    DoctorRun run;
    run.status = RunTool("doctor " + arguments, run.output);
    return run;
}

// The line that starts with this tag and names this check, or "".
std::string LineOf(const DoctorRun &run, const std::string &tag, const std::string &check)
{
    // The space after the check's name is part of the search, so "port" does not match a longer
    // word. Tags are passed with their padding, as in "[ok]  ".
    std::string::size_type at = run.output.find(tag + " " + check + " ");
    // Just the first hit is looked at, and it has to stand at the start of the output or right
    // after a line break.
    if (at == std::string::npos || (at > 0 && run.output[at - 1] != '\n')) return "";
    // Without a final line break the count becomes huge, and substr then stops at the end of the
    // output. A carriage return may stay at the end, so callers search within the line instead of
    // comparing it whole.
    return run.output.substr(at, run.output.find('\n', at) - at);
}

// One line per check, in this order, and the summary last.
void ExpectEveryCheckInOrder(const DoctorRun &run)
{
    const std::vector<std::string> checks = {"port ", "lock service: ", "width: ", "program: ", "code page: "};
    std::vector<std::string> lines;
    // A line break at the very end adds no empty line, because the loop stops once `at` reaches
    // the size.
    for (std::string::size_type at = 0, end; at < run.output.size(); at = end + 1) {
        end = run.output.find('\n', at);
        // A last line without a line break still counts; `end + 1` then lies past the size and
        // ends the loop.
        if (end == std::string::npos) end = run.output.size();
        lines.push_back(run.output.substr(at, end - at));
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    }
    // Five checks make seven lines. This has to be an ASSERT, since the loop below indexes up to
    // lines[5].
    ASSERT_EQ(lines.size(), checks.size() + 2) << run.output;  // a heading, the checks, the summary
    // Index i + 1 skips the heading. A tag takes six characters, "[ok]  " with its padding, and a
    // space follows, so the check's name starts at column 7.
    for (std::size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(lines[i + 1].substr(7, checks[i].size()), checks[i]) << run.output;
    // rfind with position 0 matches at the start of the line or not at all.
    EXPECT_EQ(lines.back().rfind("A card call would", 0), 0u) << run.output;
}

// The simulator on the library's port in this process, with its traffic log.
// Card type names in English, as the checks below quote them.
locksim::Settings EnglishNames()
{
    locksim::Settings settings;
    settings.englishCardTypes = true;
    return settings;
}

// Runs a simulator on the fixed port that the child process will call, and collects its log so
// that a test can see exactly which requests arrived. The log is written on the server's thread
// and read on the test's, hence the mutex.
class DoctorWithTheSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.reset(new locksim::LockServer(EnglishNames(), [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(logMutex_);
            log_.push_back(line);
        }));
        std::string error;
        // Port 0 will not do here: the child process gets no port from the test and calls
        // ZAMREL_SERVICE_PORT.
        ASSERT_TRUE(zamrel::support::ListenWhenFree([&] { return server_->Listen(ZAMREL_SERVICE_PORT, error); }))
            << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override
    {
        // Stop() lets Run() return so that the join can end; server_ is released only after that,
        // because the thread uses it. If SetUp failed before the thread started, there is nothing
        // to join.
        server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }

    // Each request the simulator took, as it came.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> hold(logMutex_);
        std::vector<std::string> requests;
        for (const std::string &line : log_) {
            // The arrow marks a request received; the four characters of " <- " are skipped, so a
            // line ending in " <- GT|CD..." gives "GT|CD...".
            std::string::size_type at = line.find(" <- ");
            if (at != std::string::npos) requests.push_back(line.substr(at + 4));
        }
        return requests;
    }

    std::unique_ptr<locksim::LockServer> server_;
    std::thread thread_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(DoctorWithTheSimulator, EveryCheckPassesAndNoCardIsTouched)
{
    DoctorRun run = RunDoctor();
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectEveryCheckInOrder(run);
    EXPECT_NE(LineOf(run, "[ok]  ", "port"), "") << run.output;
    std::string service = LineOf(run, "[ok]  ", "lock service:");
    // The type name comes from the simulator's reply, which is why the fixture asks for English
    // names.
    EXPECT_NE(service.find("\"F blank card\""), std::string::npos) << run.output;
    EXPECT_NE(service.find(" ms "), std::string::npos) << run.output;
    std::string width = LineOf(run, "[ok]  ", "width:");
    EXPECT_NE(width.find(std::string("this zamrel.exe is ") + kOwnWidth), std::string::npos) << run.output;
    EXPECT_NE(width.find(BesideThisProgram("Zamrel.dll")), std::string::npos) << run.output;
    // No --program was given, so this check has nothing to look at and is skipped without spoiling
    // the exit status.
    EXPECT_NE(LineOf(run, "[skip]", "program:"), "") << run.output;
    EXPECT_EQ(run.output.find("[FAIL]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("A card call would work."), std::string::npos) << run.output;
    // One request, and one that needs no card.
    EXPECT_EQ(Requests(), std::vector<std::string>{kBlankCardType});
}

// Uses no fixture, as the port has to be free of any listener while the tool runs.
TEST(Doctor, WithNothingListeningThePortRefusesAndNothingIsAsked)
{
    DoctorRun run = RunDoctor();
    EXPECT_NE(run.status, 0) << run.output;
    ExpectEveryCheckInOrder(run);
    EXPECT_NE(LineOf(run, "[FAIL]", "port").find("connection refused"), std::string::npos) << run.output;
    // Without a connection there is nobody to ask, so this check is skipped, not failed, while the
    // width check below still runs.
    EXPECT_NE(LineOf(run, "[skip]", "lock service:"), "") << run.output;
    EXPECT_NE(LineOf(run, "[ok]  ", "width:"), "") << run.output;
    EXPECT_NE(run.output.find("A card call would not work"), std::string::npos) << run.output;
}

TEST(Doctor, ASilentServiceTakesTheConnectionButDoesNotAnswer)
{
    zamrel::test::FakeLockService silent;
    ASSERT_TRUE(silent.Listening());
    silent.SetDefault(zamrel::test::NoReply());
    DoctorRun run = RunDoctor();
    EXPECT_NE(run.status, 0) << run.output;
    ExpectEveryCheckInOrder(run);
    // The port check passes on the connection alone; the missing reply is charged to the lock
    // service check.
    EXPECT_NE(LineOf(run, "[ok]  ", "port"), "") << run.output;
    EXPECT_NE(LineOf(run, "[FAIL]", "lock service:").find("no reply"), std::string::npos) << run.output;
    // Exactly one entry: the doctor does not repeat its question when the answer stays out.
    EXPECT_EQ(silent.Lines(), std::vector<std::string>{kBlankCardType});
}

// A front-desk program (a copy of zamrel.exe, of this build's width) in a
// folder of its own, with or without a Zamrel.dll beside it.
class DoctorWithAProgram : public DoctorWithTheSimulator {
protected:
    void SetUp() override
    {
        // With the simulator running, the port and service checks pass, so the exit status depends
        // on the program check.
        DoctorWithTheSimulator::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // GetTempPathA's result ends in a backslash, so the name is appended directly. The process
        // id keeps test programs running at the same time out of each other's folder.
        folder_ = std::string(temp) + "zamrel-doctor-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder_.c_str(), nullptr);
        program_ = folder_ + "\\desk.exe";
        dll_ = folder_ + "\\Zamrel.dll";
        ASSERT_TRUE(CopyFileA(BesideThisProgram("zamrel.exe").c_str(), program_.c_str(), FALSE)) << program_;
    }
    void TearDown() override
    {
        // The files go first because RemoveDirectoryA removes only an empty folder. Where a test
        // left no DLL, the delete just fails and nothing else depends on it.
        DeleteFileA(dll_.c_str());
        DeleteFileA(program_.c_str());
        RemoveDirectoryA(folder_.c_str());
        DoctorWithTheSimulator::TearDown();
    }

    std::string folder_, program_, dll_;
};

TEST_F(DoctorWithAProgram, TheDllBesideItDecides)
{
    const std::string notADll = BesideThisProgram("doctor-not-a-dll.txt");
    {
        HANDLE f = CreateFileA(notADll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(f, "not a DLL", 9, &written, nullptr);
        // The file was opened without sharing, so it must be closed before CopyFileA can read it
        // below.
        CloseHandle(f);
    }
    const struct {
        const char *name;
        std::string dllSource;  // copied beside the program; "" for none
        int status;
        const char *tag;
        std::string says;
    } cases[] = {
        {"its own width", BesideThisProgram("Zamrel.dll"), 0, "[ok]  ",
         std::string("is ") + kOwnWidth + " as well"},
        {"none", "", 1, "[FAIL]", "no Zamrel.dll lies beside it or on its search path"},
        {"not a DLL", notADll, 1, "[FAIL]", "(beside it: " + dll_ + ") is not a Windows program or DLL"},
    };
    for (const auto &c : cases) {
        // Clears the DLL of the case before. Without this the "none" case would find the fitting
        // DLL left by the first one.
        DeleteFileA(dll_.c_str());
        if (!c.dllSource.empty()) {
            ASSERT_TRUE(CopyFileA(c.dllSource.c_str(), dll_.c_str(), FALSE)) << c.name;
        }
        DoctorRun run = RunDoctor("--program \"" + program_ + "\"");
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        std::string line = LineOf(run, c.tag, "program:");
        // The program's own width is expected in the line whether the check passes or fails.
        EXPECT_NE(line.find(program_ + " runs " + kOwnWidth), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(line.find(c.says), std::string::npos) << c.name << "\n" << run.output;
    }
    DeleteFileA(notADll.c_str());

    DoctorRun missing = RunDoctor("--program \"" + folder_ + "\\missing.exe\"");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(LineOf(missing, "[FAIL]", "program:").find("cannot be opened"), std::string::npos) << missing.output;
}

#ifdef ZAMREL_X86_BIN
// The classic first failure: the DLL of the other width beside the program.
// The 32-bit files come from the x86 build; their headers are read, never run.
class DoctorWithTheOtherWidth : public DoctorWithAProgram {};

TEST_F(DoctorWithTheOtherWidth, IsAMismatchEitherWay)
{
    const std::string x86Dll = ZAMREL_X86_BIN "/Zamrel.dll", x86Program = ZAMREL_X86_BIN "/zamrel.exe";
    // The other build is optional: if either of its files is absent, the test is skipped, not
    // failed.
    for (const std::string &file : {x86Dll, x86Program})
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no " << file << ": build it with make build-x86";
    const std::string x64Dll = BesideThisProgram("Zamrel.dll"), x64Program = BesideThisProgram("zamrel.exe");
    const struct {
        // References to the four strings above, which therefore have to outlive the table.
        const std::string &program, &dll;
        int status;
        const char *tag;
        std::string says;
    } cases[] = {
        {x64Program, x86Dll, 1, "[FAIL]",
         " runs 64-bit (x64), but the Zamrel.dll it would load (beside it: " + dll_ +
             ") is 32-bit (x86): it cannot load it (\"bad image format\", error 193). Put the kit's x64\\Zamrel.dll"},
        {x86Program, x64Dll, 1, "[FAIL]", " runs 32-bit (x86), but the Zamrel.dll it would load (beside it: " + dll_ +
                                              ") is 64-bit (x64): it cannot load it"},
        {x86Program, x86Dll, 0, "[ok]  ", " runs 32-bit (x86); the Zamrel.dll it would load (beside it: " + dll_ +
                                              ") is 32-bit (x86) as well."},
    };
    for (const auto &c : cases) {
        // FALSE lets the copy overwrite, so each round replaces the program and DLL of the round
        // before, and the first replaces the program that SetUp put there. The last pair is both
        // 32-bit and passes, so what counts is that the two files agree with each other.
        ASSERT_TRUE(CopyFileA(c.program.c_str(), program_.c_str(), FALSE)) << c.program;
        ASSERT_TRUE(CopyFileA(c.dll.c_str(), dll_.c_str(), FALSE)) << c.dll;
        DoctorRun run = RunDoctor("--program \"" + program_ + "\"");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(LineOf(run, c.tag, "program:").find(program_ + c.says), std::string::npos) << run.output;
        // Only the program's check decides.
        EXPECT_NE(LineOf(run, "[ok]  ", "lock service:"), "") << run.output;
    }
}
#endif

}  // namespace
