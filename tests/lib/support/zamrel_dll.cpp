#include "zamrel_dll.h"

#include <cwchar>
#include <string>

namespace zamrel::test {

namespace {

constexpr wchar_t kCopyPrefix[] = L"Zamrel-test-";
// A test program started with this switch, and the id and start of another
// one, only deletes that program's copies once it has ended.
constexpr wchar_t kCleanerSwitch[] = L"--zamrel-delete-copies-of=";

std::wstring Folder(const std::wstring &path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    return length > 0 && length < MAX_PATH ? temp : L"";
}

unsigned long long StartTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::wstring Hex(unsigned long long value)
{
    std::wstring text(16, L'0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[i] = L"0123456789ABCDEF"[value & 15];
    return text;
}

// Reads the decimal or (upper case) hexadecimal digits at position, up to the
// first character that is none; false when there are none or too many.
bool ReadNumber(const std::wstring &text, size_t &position, unsigned base, unsigned long long &value)
{
    size_t begin = position;
    value = 0;
    for (; position < text.size() && position - begin < 20; ++position) {
        wchar_t c = text[position];
        unsigned digit;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        else break;
        value = value * base + digit;
    }
    return position > begin && position - begin < 20;
}

// "PID-START" at position, as in a copy's name.
bool ReadProgram(const std::wstring &text, size_t &position, DWORD &pid, unsigned long long &start)
{
    unsigned long long id = 0;
    if (!ReadNumber(text, position, 10, id) || id > MAXDWORD || text.compare(position, 1, L"-") != 0) return false;
    ++position;
    if (!ReadNumber(text, position, 16, start)) return false;
    pid = static_cast<DWORD>(id);
    return true;
}

// Whether the program that made a copy may still be running: only a program
// known to have ended (no such id, an exit code, or another start time under
// its id, since ids are reused) is not.
bool MayBeRunning(DWORD pid, unsigned long long start)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = STILL_ACTIVE;
    unsigned long long started = StartTime(process);
    bool ended = (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) || (started != 0 && started != start);
    CloseHandle(process);
    return !ended;
}

// Deletes the copies in folder that pass keep's test: false to delete.
template <class Keep>
int DeleteCopies(const std::wstring &folder, Keep keep)
{
    int deleted = 0;
    if (folder.empty()) return 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + kCopyPrefix + L"*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        DWORD pid = 0;
        unsigned long long start = 0;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!ParseCopyName(found.cFileName, pid, start) || keep(pid, start)) continue;
        if (DeleteFileW((folder + found.cFileName).c_str())) ++deleted;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return deleted;
}

// The cleaner: a copy of the test program that waits for it to end, since a
// loaded library's file cannot be deleted (and one that has had a link stays
// loaded to the end), then deletes its copies.
void StartCleaner(DWORD pid, unsigned long long start)
{
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + kCleanerSwitch + std::to_wstring(pid) + L"-" + Hex(start);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION cleaner{};
    // Detached and inheriting nothing: whoever waits for the test program's
    // output (ctest) does not wait for it.
    if (CreateProcessW(self, &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &cleaner)) {
        CloseHandle(cleaner.hThread);
        CloseHandle(cleaner.hProcess);
    }
}

// Before main: a program started as the cleaner does that and nothing else.
struct CleanerMode {
    CleanerMode()
    {
        std::wstring line = GetCommandLineW();
        size_t position = line.find(kCleanerSwitch);
        if (position == std::wstring::npos) return;
        position += wcslen(kCleanerSwitch);
        DWORD pid = 0;
        unsigned long long start = 0;
        if (!ReadProgram(line, position, pid, start)) ExitProcess(2);
        if (HANDLE program = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
            if (StartTime(program) == start) WaitForSingleObject(program, INFINITE);
            CloseHandle(program);
        } else if (GetLastError() != ERROR_INVALID_PARAMETER) {
            ExitProcess(1);  // it cannot be watched, and may be running: the sweep sees to its copies
        }
        DeleteCopies(TempFolder(), [&](DWORD p, unsigned long long s) { return p != pid || s != start; });
        ExitProcess(0);
    }
} cleaner_mode;

}  // namespace

std::wstring CopyName(DWORD pid, unsigned long long start, int number)
{
    return kCopyPrefix + std::to_wstring(pid) + L"-" + Hex(start) + L"-" + std::to_wstring(number) + L".dll";
}

bool ParseCopyName(const std::wstring &name, DWORD &pid, unsigned long long &start)
{
    const std::wstring prefix = kCopyPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t position = prefix.size();
    DWORD parsed_pid = 0;
    unsigned long long parsed_start = 0, number = 0;
    if (!ReadProgram(name, position, parsed_pid, parsed_start) || name.compare(position, 1, L"-") != 0) return false;
    ++position;
    if (!ReadNumber(name, position, 10, number) || number < 1 || number > 1000000) return false;
    // Exactly the name CopyName gives for these numbers (no leading zeros,
    // nothing after): nothing else in the folder is taken for a copy.
    if (CopyName(parsed_pid, parsed_start, static_cast<int>(number)) != name) return false;
    pid = parsed_pid;
    start = parsed_start;
    return true;
}

int SweepStaleCopies(const std::wstring &folder) { return DeleteCopies(folder, MayBeRunning); }

ZamrelDll LoadFreshZamrel()
{
    static int copies = 0;
    const DWORD pid = GetCurrentProcessId();
    const unsigned long long start = StartTime(GetCurrentProcess());
    const std::wstring temp = TempFolder();
    if (copies == 0) {
        SweepStaleCopies(temp);
        StartCleaner(pid, start);
    }

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring original = Folder(self) + L"Zamrel.dll";
    std::wstring copy = temp + CopyName(pid, start, ++copies);
    ZamrelDll dll;
    if (!CopyFileW(original.c_str(), copy.c_str(), TRUE)) return dll;
    HMODULE module = LoadLibraryW(copy.c_str());
    if (!module) return dll;
    bool complete = true;
#define ZAMREL_EXPORT(name)                                                          \
    dll.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void (*)()>(GetProcAddress(module, #name))); \
    complete = complete && dll.name;
#include "zamrel_exports.inc"
#undef ZAMREL_EXPORT
    if (complete) dll.module = module;
    return dll;
}

}  // namespace zamrel::test
