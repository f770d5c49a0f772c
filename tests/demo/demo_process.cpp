/*
 * Starts lockdemo.exe in a process of its own and works it through window messages. The
 * constructor sets process_ and window_, which the other methods rely on, so callers check
 * Started() first. A box is found by FindMessageBox, read by WaitForMessageBox and closed by
 * PressOk. Its icon can be told only from pixels, so IconIn captures the screen, and the box must
 * lie uncovered there.
 */
#include "demo_process.h"

#include <commctrl.h>

#include <vector>

#include "screen_capture.h"
#include "test_util.h"

namespace lockdemo::test {

using zamrel::test::UpperBoundMs;

namespace {

// The step of the polling loops, and what each pass adds to its count of waited time. Time spent
// looking or capturing is not counted, so a wait can outlast its limit.
constexpr int kPollMs = 50;

std::wstring ClassOf(HWND hwnd)
{
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    return cls;
}

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND hwnd, LPARAM lParam)
{
    auto *windows = reinterpret_cast<ProcessWindows *>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == windows->processId) windows->found.push_back(hwnd);
    return TRUE;
}

// The process's top-level windows, hidden ones too.
std::vector<HWND> TopLevelWindows(DWORD processId)
{
    ProcessWindows windows{processId, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

// WM_GETTEXT itself: GetWindowText does not ask a window of another process.
std::wstring TextOf(HWND hwnd)
{
    // Holds 4095 characters and the terminator; longer text is cut. Zeroed, so an unanswered
    // message gives an empty string.
    wchar_t text[4096] = {};
    SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return text;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

bool IsStatic(HWND hwnd)
{
    return _wcsicmp(ClassOf(hwnd).c_str(), L"Static") == 0;
}

// Meaningful only for a Static control: the same style bits hold 3 for SS_ICON and for a
// BS_AUTOCHECKBOX button. Callers therefore test IsStatic first.
bool ShowsIcon(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON; }

// Which of the three message box icons the screen shows in area, told by
// comparing its pixels with each icon drawn here.
BoxIcon IconIn(const RECT &area)
{
    Picture shown = CaptureScreen(area);
    struct Candidate {
        BoxIcon kind;
        LPCWSTR id;
    } candidates[] = {{BoxIcon::Information, IDI_INFORMATION}, {BoxIcon::Warning, IDI_WARNING}, {BoxIcon::Error, IDI_ERROR}};
    BoxIcon best = BoxIcon::None;
    // The mean difference per colour channel, on a scale of 0 to 255. Each better match lowers it,
    // so the closest of the three icons wins, not the first one under 12.
    double bestDifference = 12;  // above this, nothing recognisable is drawn yet
    for (const Candidate &c : candidates) {
        Picture expected = DrawIcon(LoadIconW(nullptr, c.id), shown.width, shown.height, GetSysColor(COLOR_3DFACE));
        double d = Difference(shown, expected);
        if (d < bestDifference) {
            bestDifference = d;
            best = c.kind;
        }
    }
    return best;
}

RECT ScreenRectOf(HWND hwnd)
{
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

HWND IconControlOf(HWND box)
{
    for (HWND child : Children(box))
        if (IsStatic(child) && ShowsIcon(child)) return child;
    return nullptr;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const wchar_t *className)
{
    for (HWND hwnd : TopLevelWindows(processId))
        if (ClassOf(hwnd) == className && IsWindowVisible(hwnd)) return hwnd;
    return nullptr;
}

DemoProcess::DemoProcess()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // An array, as CreateProcessW may write to its command line.
    wchar_t commandLine[] = L"lockdemo.exe";
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        startError_ = GetLastError();
        return;
    }
    const double startLimitMs = UpperBoundMs(30000);
    // Input idle can come before the form is visible, so the loop below still polls for it. Both
    // waits get the whole limit: a failed start can take twice startLimitMs.
    WaitForInputIdle(process_.hProcess, static_cast<DWORD>(startLimitMs));
    for (int waited = 0; waited < startLimitMs && !window_; waited += kPollMs) {
        window_ = FindProcessWindow(process_.dwProcessId, L"TForm1");
        if (!window_) Sleep(kPollMs);
    }
}

std::wstring DemoProcess::StartReport() const
{
    if (!process_.hProcess) return L"lockdemo.exe did not start: error " + std::to_wstring(startError_);
    DWORD exitCode = 0;
    GetExitCodeProcess(process_.hProcess, &exitCode);
    std::wstring report = exitCode == STILL_ACTIVE ? L"lockdemo.exe runs without a visible TForm1 window"
                                                   : L"lockdemo.exe ended with exit code " + std::to_wstring(exitCode);
    std::vector<HWND> windows = TopLevelWindows(process_.dwProcessId);
    if (windows.empty()) return report + L"; it has no top-level window";
    report += L"; its windows:";
    for (HWND hwnd : windows) {
        wchar_t title[128] = {};
        // Unlike TextOf, this sends no message to the demo, so a hung demo cannot block the
        // report.
        GetWindowTextW(hwnd, title, 128);
        report += L"\n  " + ClassOf(hwnd) + L" \"" + title + L"\"" + (IsWindowVisible(hwnd) ? L" visible" : L" hidden");
    }
    return report;
}

DemoProcess::~DemoProcess()
{
    if (!process_.hProcess) return;
    // Boxes go first, since a handler waiting in a modal box would not let the demo end. At most
    // five are closed, so a demo that keeps opening new ones cannot hold up the destructor.
    for (int i = 0; i < 5; ++i) {
        HWND box = FindMessageBox();
        if (!box || !PressOk(box)) break;
    }
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 15000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// Returns before the handler has run, so callers wait for a box or a request before they check
// results. A Text or SetText that follows can even overtake the click, as sent messages are
// handled before posted ones.
void DemoProcess::Click(int id) { PostMessageW(Control(id), BM_CLICK, 0, 0); }

std::wstring DemoProcess::Text(int id) const { return TextOf(Control(id)); }

void DemoProcess::SetText(int id, const std::wstring &text)
{
    SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND DemoProcess::Focus() const
{
    // GetFocus would see only the calling thread's windows. The result stays null when the demo's
    // thread has no focus.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info);
    return info.hwndFocus;
}

// Windows does not carry the data behind these messages across processes. T must be plain data, as
// it is copied byte by byte. The message is sent, not posted: the control must be done with the
// block before it is read back and freed. Without a block the result is all zeros.
template <typename T>
T DemoProcess::ExchangeWithPicker(int id, UINT message, WPARAM wParam, const T *in)
{
    // The picker messages carry a pointer, which must point into the demo.
    void *remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(T), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    T out{};
    if (!remote) return out;
    if (in) WriteProcessMemory(process_.hProcess, remote, in, sizeof(T), nullptr);
    SendMessageW(Control(id), message, wParam, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process_.hProcess, remote, &out, sizeof(T), nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return out;
}

SYSTEMTIME DemoProcess::PickerValue(int id) { return ExchangeWithPicker<SYSTEMTIME>(id, DTM_GETSYSTEMTIME, 0, nullptr); }

void DemoProcess::SetPickerValue(int id, const SYSTEMTIME &value)
{
    ExchangeWithPicker<SYSTEMTIME>(id, DTM_SETSYSTEMTIME, GDT_VALID, &value);
}

SYSTEMTIME DemoProcess::PickerLatest(int id)
{
    // DTM_GETRANGE fills two SYSTEMTIMEs, the minimum first. A limit that is not set comes back as
    // zeros.
    struct Range {
        SYSTEMTIME earliest, latest;
    };
    return ExchangeWithPicker<Range>(id, DTM_GETRANGE, 0, nullptr).latest;
}

HWND DemoProcess::FindMessageBox() const { return FindProcessWindow(process_.dwProcessId, L"#32770"); }

std::optional<MessageBoxSeen> DemoProcess::WaitForMessageBox(int timeoutMs)
{
    for (int waited = 0; waited < UpperBoundMs(timeoutMs); waited += kPollMs) {
        HWND box = FindMessageBox();
        if (box) {
            // Made anew on each pass, so that nothing read from a half-drawn box is kept.
            MessageBoxSeen seen;
            seen.window = box;
            seen.caption = TextOf(box);
            for (HWND child : Children(box)) {
                if (IsStatic(child) && !ShowsIcon(child)) {
                    seen.text = TextOf(child);
                    break;
                }
            }
            HWND iconControl = IconControlOf(box);
            if (iconControl) seen.icon = IconIn(ScreenRectOf(iconControl));
            // Read again until the box has been drawn with its icon.
            if (!iconControl || seen.icon != BoxIcon::None) return seen;
        }
        Sleep(kPollMs);
    }
    return std::nullopt;
}

bool DemoProcess::CloseMessageBox(const MessageBoxSeen &box) { return PressOk(box.window); }

bool DemoProcess::PressOk(HWND box)
{
    HWND iconControl = IconControlOf(box);
    // Taken before OK is pressed, because the rectangle cannot be asked for once the box is gone.
    const RECT iconArea = iconControl ? ScreenRectOf(iconControl) : RECT{};
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Shared by both loops, so 10000 bounds them together: a box gone after three polls leaves the
    // second loop starting at 150.
    int waited = 0;
    for (; IsWindow(box); waited += kPollMs) {
        if (waited >= UpperBoundMs(10000)) return false;
        Sleep(kPollMs);
    }
    // The screen goes on showing the box's icon until the demo has drawn its
    // window there again; a next box at the same place, not yet drawn, would
    // seem to show it. Gone once drawn over, or once another box is up.
    for (; iconControl && IconIn(iconArea) != BoxIcon::None && !FindMessageBox(); waited += kPollMs) {
        if (waited >= UpperBoundMs(10000)) return false;
        Sleep(kPollMs);
    }
    return true;
}

bool DemoProcess::NoMessageBoxFor(int ms)
{
    // The first look comes at once, so a box left open earlier gives false. With ms = 1500 there
    // are 30 looks, 50 ms apart.
    for (int waited = 0; waited < ms; waited += kPollMs) {
        if (FindMessageBox()) return false;
        Sleep(kPollMs);
    }
    return true;
}

bool DemoProcess::WaitForExit(int timeoutMs)
{
    return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(UpperBoundMs(timeoutMs))) == WAIT_OBJECT_0;
}

}  // namespace lockdemo::test
