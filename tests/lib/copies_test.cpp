// The test programs' copies of the library in the temporary folder: named for
// their program, deleted when it ends, and those of programs that have ended
// swept away without touching anything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

// When a process started, as a copy's name holds it (a FILETIME).
unsigned long long StartOf(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

unsigned long long OwnStart() { return StartOf(GetCurrentProcess()); }

void Touch(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// A folder of its own under the temporary folder, removed with what is left.
class Folder {
public:
    Folder() : path_(TempFolder() + L"zamrel-copies-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\")
    {
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~Folder()
    {
        for (const std::wstring &name : Names()) DeleteFileW((path_ + name).c_str());
        RemoveDirectoryW(path_.c_str());
    }
    const std::wstring &path() const { return path_; }
    std::set<std::wstring> Names() const
    {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path_ + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

private:
    std::wstring path_;
};

// No process has this id (Windows gives multiples of 4, far below it).
constexpr DWORD kNoProcess = 0xFFFFFFF1;

TEST(ZamrelDllCopies, SweepRemovesOnlyCopiesOfProgramsThatEnded)
{
    const DWORD pid = GetCurrentProcessId();
    const unsigned long long start = OwnStart();
    struct Case {
        std::wstring name;
        bool swept;
    };
    const Case cases[] = {
        {CopyName(kNoProcess, start, 1), true},           // its program has ended
        {CopyName(pid, start + 1, 3), true},              // its id is now another program's
        {CopyName(pid, start, 2), false},                 // this running program's own
        {L"Zamrel-test-" + std::to_wstring(kNoProcess) + L"-1-1.dll", false},  // not the name a copy gets
        {CopyName(kNoProcess, start, 1).substr(0, 12) + L"0" + CopyName(kNoProcess, start, 1).substr(12), false},
        {CopyName(kNoProcess, start, 4) + L".txt", false},
        {L"zamrel-test-" + CopyName(kNoProcess, start, 5).substr(12), false},
        {L"Zamrel.dll", false},
    };
    Folder folder;
    std::set<std::wstring> kept;
    int swept = 0;
    for (const Case &c : cases) {
        Touch(folder.path() + c.name);
        if (c.swept) ++swept;
        else kept.insert(c.name);
    }
    // A stale copy that another program has open (without leave to delete)
    // is left for a later sweep.
    const std::wstring held = CopyName(kNoProcess, start, 6);
    Touch(folder.path() + held);
    kept.insert(held);
    HANDLE holder = CreateFileW((folder.path() + held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    EXPECT_EQ(SweepStaleCopies(folder.path()), swept);
    CloseHandle(holder);
    EXPECT_EQ(folder.Names(), kept);
}

TEST(ZamrelDllCopies, NameGivesBackItsProgram)
{
    DWORD pid = 0;
    unsigned long long start = 0;
    ASSERT_TRUE(ParseCopyName(CopyName(4321, 0x01DB2F0123456789ull, 17), pid, start));
    EXPECT_EQ(pid, 4321u);
    EXPECT_EQ(start, 0x01DB2F0123456789ull);
    EXPECT_FALSE(ParseCopyName(CopyName(4321, 0x01DB2F0123456789ull, 17) + L"x", pid, start));
}

// The parent test below runs this one alone in a program of its own, and
// learns from the report file that it ran; told to, it ends at once.
TEST(ZamrelDllCopies, CopyIsNamedForItsProgram)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(dll.module, path, MAX_PATH), 0u);
    std::wstring name = std::wstring(path).substr(std::wstring(path).find_last_of(L"\\/") + 1);
    DWORD pid = 0;
    unsigned long long start = 0;
    ASSERT_TRUE(ParseCopyName(name, pid, start));
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_EQ(start, OwnStart());
    const char *report = std::getenv("ZAMREL_TEST_COPY_REPORT");
    if (!report) return;
    std::ofstream(report) << "loaded";
    const char *end = std::getenv("ZAMREL_TEST_COPY_END");
    if (end && std::string(end) == "killed") TerminateProcess(GetCurrentProcess(), 3);
}

TEST(ZamrelDllCopies, ProgramsCopiesAreDeletedWhenItEnds)
{
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string report = std::string(temp) + "zamrel-copies-report-" + std::to_string(GetCurrentProcessId());
    struct Case {
        const char *end;
        DWORD code;
    };
    for (const Case &c : {Case{"normally", 0}, Case{"killed", 3}}) {
        SCOPED_TRACE(c.end);
        DeleteFileA(report.c_str());
        ASSERT_TRUE(SetEnvironmentVariableA("ZAMREL_TEST_COPY_REPORT", report.c_str()));
        ASSERT_TRUE(SetEnvironmentVariableA("ZAMREL_TEST_COPY_END", c.end));
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ZamrelDllCopies.CopyIsNamedForItsProgram";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
        SetEnvironmentVariableA("ZAMREL_TEST_COPY_REPORT", nullptr);
        SetEnvironmentVariableA("ZAMREL_TEST_COPY_END", nullptr);
        ASSERT_TRUE(started);
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
        const unsigned long long childStart = StartOf(child.hProcess);
        const DWORD childPid = child.dwProcessId;
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_EQ(code, c.code);

        std::string said;
        std::ifstream(report) >> said;
        DeleteFileA(report.c_str());
        ASSERT_EQ(said, "loaded") << "the child loaded no copy";
        // Its cleaner deletes every copy it made, soon after it ended.
        const std::wstring first = CopyName(childPid, childStart, 1);
        const std::wstring itsCopies = TempFolder() + first.substr(0, first.rfind(L'-') + 1) + L"*";
        bool left = true;
        for (Stopwatch wait; left && wait.Ms() < UpperBoundMs(30000); Sleep(10)) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(itsCopies.c_str(), &found);
            left = search != INVALID_HANDLE_VALUE;
            if (left) FindClose(search);
        }
        EXPECT_FALSE(left) << "a copy left behind";
    }
}

}  // namespace
}  // namespace zamrel::test
