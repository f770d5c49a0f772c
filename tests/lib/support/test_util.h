// Small helpers shared by the Windows tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zamrel::test {

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double Ms() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// A caller buffer filled with a marker byte, to see exactly what a call wrote.
class Sentinel {
public:
    static constexpr char kMark = '\x5A';
    explicit Sentinel(size_t size = 8192) : bytes_(size, kMark) {}
    char *data() { return bytes_.data(); }
    std::string Text() const { return std::string(bytes_.data(), strnlen(bytes_.data(), bytes_.size())); }
    bool Untouched() const { return FirstWrittenFrom(0) == bytes_.size(); }
    // Index of the first byte at or after `from` that is no longer the marker.
    size_t FirstWrittenFrom(size_t from) const
    {
        for (size_t i = from; i < bytes_.size(); ++i)
            if (bytes_[i] != kMark) return i;
        return bytes_.size();
    }

private:
    std::vector<char> bytes_;
};

// A message-only window of this thread whose messages go to `procedure`.
inline HWND MessageWindow(WNDPROC procedure, const wchar_t *className)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowW(className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

inline BOOL CALLBACK CountVisibleWindowOfThisProcess(HWND hwnd, LPARAM count)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd)) ++*reinterpret_cast<int *>(count);
    return TRUE;
}

// Windows of this process that a person could see: a socket error must never
// produce one.
inline int VisibleWindowsOfThisProcess()
{
    int count = 0;
    EnumWindows(CountVisibleWindowOfThisProcess, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Dispatches this thread's messages for a while, as a caller's own message
// loop does between library calls.
inline void PumpMessages(int ms)
{
    Stopwatch watch;
    while (watch.Ms() < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
}

// Whether a posted message, such as a socket's notification that data has
// arrived, waits undispatched in this thread's queue.
inline bool PostedMessageWaiting() { return HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE; }

// Waits, without dispatching anything, until a posted message is in this
// thread's queue.
inline bool WaitForPostedMessage(double timeoutMs)
{
    Stopwatch watch;
    while (!PostedMessageWaiting()) {
        if (watch.Ms() > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

// Waits for a notification posted to this thread (a socket's, say), then
// dispatches until none is left, as a caller's own loop would.
inline bool DispatchPostedMessages(double timeoutMs)
{
    if (!WaitForPostedMessage(timeoutMs)) return false;
    Stopwatch watch;
    while (PostedMessageWaiting()) {
        if (watch.Ms() > timeoutMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

// A message of the test's own, posted to this thread before a call: still
// queued after it (TakeMarker finds and removes it) shows that the call
// dispatched no message, so it took no pause and waited for nothing.
constexpr UINT kMarkerMessage = WM_APP + 0x2A5;
inline void PostMarker() { PostThreadMessageW(GetCurrentThreadId(), kMarkerMessage, 0, 0); }
inline bool TakeMarker()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, kMarkerMessage, kMarkerMessage, PM_REMOVE);
}

// The most a step may take: `ms`, times the factor that a slow runner sets in
// ZAMREL_TEST_TIME_FACTOR (the emulated 32-bit guest runs everything several
// times slower, more so on a busy host). Lower bounds are never scaled: a wait
// lasts at least its length however slow the machine.
inline double UpperBoundMs(double ms)
{
    char text[16] = "";
    DWORD length = GetEnvironmentVariableA("ZAMREL_TEST_TIME_FACTOR", text, sizeof text);
    double factor = length > 0 && length < sizeof text ? atof(text) : 1.0;
    return factor > 1.0 ? ms * factor : ms;
}

constexpr char kBlankCard[] = "C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

}  // namespace zamrel::test
