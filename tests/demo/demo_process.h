// Drives lockdemo.exe from outside, as a person at the screen would: starts
// it, finds its window and controls, clicks, reads fields and message boxes.
// Every timeout here is an upper bound, scaled by ZAMREL_TEST_TIME_FACTOR on
// a slow runner (test_util.h); NoMessageBoxFor's length is not.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace lockdemo::test {

enum class BoxIcon { None, Information, Warning, Error };

struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    BoxIcon icon = BoxIcon::None;
};

class DemoProcess {
public:
    // Starts lockdemo.exe from the current directory and waits for its window.
    DemoProcess();
    // Closes any message box and the window; ends the process if it hangs.
    ~DemoProcess();
    DemoProcess(const DemoProcess &) = delete;
    DemoProcess &operator=(const DemoProcess &) = delete;

    bool Started() const { return window_ != nullptr; }
    // Why the window is not there: whether the process runs, its exit code,
    // and its top-level windows. For the message of a failed start.
    std::wstring StartReport() const;
    HWND Window() const { return window_; }
    HANDLE Process() const { return process_.hProcess; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }

    void Click(int id);  // posted, so a modal box cannot block the caller
    std::wstring Text(int id) const;
    void SetText(int id, const std::wstring &text);
    HWND Focus() const;

    // A picker's value, read and written in the demo's own memory.
    SYSTEMTIME PickerValue(int id);
    void SetPickerValue(int id, const SYSTEMTIME &value);
    SYSTEMTIME PickerLatest(int id);  // the latest selectable date

    // The demo's message box, once it has been drawn; nullopt after timeoutMs.
    std::optional<MessageBoxSeen> WaitForMessageBox(int timeoutMs = 10000);
    // Presses OK and waits until the box has gone.
    bool CloseMessageBox(const MessageBoxSeen &box);
    // True when no box of the demo shows up within ms.
    bool NoMessageBoxFor(int ms);

    bool WaitForExit(int timeoutMs);

private:
    HWND FindMessageBox() const;
    bool PressOk(HWND box);  // and waits until the box has gone
    template <typename T>
    T ExchangeWithPicker(int id, UINT message, WPARAM wParam, const T *in);

    PROCESS_INFORMATION process_{};
    DWORD startError_ = 0;
    HWND window_ = nullptr;
};

// The top-level windows of a process with the given class (first found).
HWND FindProcessWindow(DWORD processId, const wchar_t *className);

}  // namespace lockdemo::test
