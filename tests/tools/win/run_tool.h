// Runs the command-line tool zamrel.exe, beside the test program, as a child
// process, for the tests of tools/cli.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace zamrel::test {

// A file in the folder of this test program.
inline std::string BesideThisProgram(const std::string &name)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, length);
    return exe.substr(0, exe.find_last_of("\\/") + 1) + name;
}

// Runs zamrel.exe with these arguments; gives its exit status (-1 when it did
// not start, -2 when it had to be stopped after timeoutMs, scaled by
// UpperBoundMs) and what it printed on both outputs, so that a tool that
// hangs fails the test with what it printed so far.
inline int RunTool(const std::string &arguments, std::string &output, double timeoutMs = 60000)
{
    std::string commandLine = "\"" + BesideThisProgram("zamrel.exe") + "\" " + arguments;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    output.clear();
    // Whatever has arrived, without blocking on a pipe that stays open.
    auto readAvailable = [&] {
        DWORD available = 0;
        char buffer[1024];
        DWORD n;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
            output.append(buffer, n);
    };
    Stopwatch watch;
    bool ended = false;
    while (!ended) {
        ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
        readAvailable();
        if (!ended && watch.Ms() > UpperBoundMs(timeoutMs)) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, INFINITE);
            output += "\n(run_tool: zamrel.exe " + arguments + " stopped after " + std::to_string(watch.Ms()) +
                      " ms)\n";
            CloseHandle(readEnd);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            return -2;
        }
    }
    CloseHandle(readEnd);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}

}  // namespace zamrel::test
