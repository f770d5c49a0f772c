// The doctor's checks on Windows: a plain connection to the lock service's
// port, one card type request through the library, the PE headers of this
// tool, of the Zamrel.dll it loaded and of a front-desk program and its DLL,
// and the system code page. It sends nothing that touches a card: no read,
// issue, erase or beep.
#include "doctor.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "doctor_text.h"
#include "zamrel.h"

namespace zamrel_cli {
namespace {

// Windows retries a refused connection to a loopback port for about 2 s
// before it reports the refusal, so the wait for an answer is longer.
constexpr unsigned kConnectWaitMs = 5000;

// What the checks found so far, for the later ones.
struct DoctorRun {
    std::string programPath;  // empty: none given
    PortState port = PortState::Error;
};

std::string ServiceAddress() { return std::string(ZAMREL_SERVICE_HOST) + ":" + std::to_string(ZAMREL_SERVICE_PORT); }

PortProbe ConnectOnce(SOCKET s)
{
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ZAMREL_SERVICE_PORT);
    address.sin_addr.s_addr = inet_addr(ZAMREL_SERVICE_HOST);
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return {PortState::Accepting};
    int error = WSAGetLastError();
    if (error == WSAECONNREFUSED) return {PortState::Refused};
    if (error != WSAEWOULDBLOCK) return {PortState::Error, error};

    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
    int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0) return {PortState::NoAnswer, 0, kConnectWaitMs};
    if (ready < 0) return {PortState::Error, WSAGetLastError()};
    error = 0;
    int length = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length);
    if (error == 0 && !FD_ISSET(s, &failed)) return {PortState::Accepting};
    if (error == WSAECONNREFUSED) return {PortState::Refused};
    return {PortState::Error, error};
}

// One connection of our own, closed at once: the library's link comes later.
PortProbe ProbePort()
{
    WSADATA data;
    int started = WSAStartup(MAKEWORD(2, 2), &data);
    if (started != 0) return {PortState::Error, started};
    PortProbe probe{PortState::Error, 0};
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        probe.error = WSAGetLastError();
    } else {
        probe = ConnectOnce(s);
        closesocket(s);
    }
    WSACleanup();
    return probe;
}

std::string ModulePath(HMODULE module)
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);
    }
}

std::string Environment(const char *name)
{
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return "";
    std::vector<char> value(size);
    DWORD length = GetEnvironmentVariableA(name, value.data(), size);
    return length < size ? std::string(value.data(), length) : "";
}

std::string WindowsFolder()
{
    char path[MAX_PATH];
    UINT length = GetWindowsDirectoryA(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : "";
}

bool Windows64()
{
#ifdef _WIN64
    return true;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// The system folder a program of this machine loads DLLs from.
std::string SystemFolderFor(std::uint16_t machine, bool windows64)
{
    char path[MAX_PATH];
    UINT length = 0;
    if (windows64 && machine == kMachineX86) {
        length = GetSystemWow64DirectoryA(path, MAX_PATH);
    } else {
#ifndef _WIN64
        // A 32-bit process sees SysWOW64 under the name System32; the real
        // one, a 64-bit program's, goes by Sysnative.
        if (windows64) return JoinPath(WindowsFolder(), "Sysnative");
#endif
        length = GetSystemDirectoryA(path, MAX_PATH);
    }
    return length > 0 && length < MAX_PATH ? std::string(path, length) : "";
}

bool IsFile(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FullPath(const std::string &path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

Finding CheckPort(DoctorRun &run)
{
    PortProbe probe = ProbePort();
    run.port = probe.state;
    return PortFinding(probe, ServiceAddress());
}

// The card type of the blank card text: a request that touches no card.
Finding CheckLockService(DoctorRun &run)
{
    ServiceAnswer answer;
    if (run.port != PortState::Accepting) return ServiceFinding(answer);
    answer.asked = true;
    answer.openResult = initializeUSB(0);
    if (answer.openResult == ZAMREL_OK) {
        char type[ZAMREL_CARDTYPE_BUFSIZE] = "";
        auto start = std::chrono::steady_clock::now();
        answer.result = GetCardTypeByCardDataStr(ZAMREL_BLANK_CARD, type);
        answer.ms = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        answer.type = type;
    }
    return ServiceFinding(answer);
}

Finding CheckOwnWidth(DoctorRun &)
{
    std::string tool = ModulePath(nullptr);
    HMODULE dll = GetModuleHandleA("Zamrel.dll");
    std::string dllPath = dll ? ModulePath(dll) : "";
    return OwnWidthFinding(tool, ReadPeFile(tool), dllPath, dllPath.empty() ? PeImage{} : ReadPeFile(dllPath));
}

Finding CheckProgram(DoctorRun &run)
{
    ProgramCheck check;
    check.given = !run.programPath.empty();
    if (!check.given) return ProgramFinding(check);
    check.path = FullPath(run.programPath);
    check.program = ReadPeFile(check.path);
    check.windows64 = Windows64();
    if (check.program.problem.empty()) {
        std::string folder = check.path.substr(0, check.path.find_last_of("\\/"));
        std::uint16_t machine = ProcessMachine(check.program, check.windows64);
        std::string systemFolder = SystemFolderFor(machine, check.windows64);
        for (const SearchFolder &f : DllSearchFolders(folder, systemFolder, WindowsFolder(), Environment("PATH"))) {
            std::string candidate = JoinPath(f.folder, "Zamrel.dll");
            if (!IsFile(candidate)) continue;
            check.dllFound = true;
            check.dllPath = candidate;
            check.dllWhere = f.where;
            check.dll = ReadPeFile(candidate);
            break;
        }
    }
    return ProgramFinding(check);
}

Finding CheckCodePage(DoctorRun &) { return CodePageFinding(GetACP()); }

// The checks in the order they run and print. Another check (a local agent,
// say) goes in as one more entry.
Finding (*const kChecks[])(DoctorRun &) = {CheckPort, CheckLockService, CheckOwnWidth, CheckProgram, CheckCodePage};

}  // namespace

int RunDoctor(const std::string &programPath)
{
    DoctorRun run;
    run.programPath = programPath;
    std::printf("zamrel doctor: can a card call work on this PC? (No card is read, written or erased.)\n");
    std::fflush(stdout);
    std::vector<Finding> findings;
    for (auto check : kChecks) {
        findings.push_back(check(run));
        // Each line as soon as it is known: the lock service's check can take seconds.
        std::printf("%s\n", FormatFinding(findings.back()).c_str());
        std::fflush(stdout);
    }
    std::printf("%s\n", DoctorSummary(findings).c_str());
    return DoctorExitStatus(findings);
}

}  // namespace zamrel_cli
