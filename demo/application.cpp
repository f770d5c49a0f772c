#include "application.h"

#include <commctrl.h>

#include "text_convert.h"

TApplication Application;

namespace {
constexpr wchar_t kTitleClass[] = L"TApplication";
}

bool TApplication::Initialize(HINSTANCE instance)
{
    instance_ = instance;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = TitleWndProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kTitleClass;
    if (!RegisterClassExW(&cls)) return false;

    // A window without size in the middle of the screen: it carries the
    // taskbar button, and the main window is owned by it.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    handle_ = CreateWindowExW(0, kTitleClass, title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                              nullptr, nullptr, instance, nullptr);
    return handle_ != nullptr;
}

void TApplication::SetTitle(const std::wstring &title)
{
    title_ = title;
    if (handle_) SetWindowTextW(handle_, title_.c_str());
}

int TApplication::Run(HWND mainWindow)
{
    mainWindow_ = mainWindow;
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
    ShowWindow(mainWindow_, SW_SHOWNORMAL);
    UpdateWindow(mainWindow_);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The dialog keys: Tab and Shift+Tab walk the controls.
        if (IsWindow(mainWindow_) && IsDialogMessageW(mainWindow_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void TApplication::ShowMessageBox(const std::wstring &text, const std::wstring &caption, UINT icon)
{
    HWND owner = IsWindow(mainWindow_) ? mainWindow_ : handle_;
    ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | icon);
}

void TApplication::ShowException(const std::exception &error)
{
    std::wstring text;
    if (auto *demoError = dynamic_cast<const EDemoError *>(&error)) text = demoError->Message();
    else text = Widen(error.what());
    ShowMessageBox(text, title_, MB_ICONERROR);
}

void TApplication::SetHourglass(bool on)
{
    hourglass_ = on;
    SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

LRESULT CALLBACK TApplication::TitleWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS: {
        // Clicking the taskbar button activates this window: pass that on
        // to the window the user last worked in (a message box or the form).
        HWND popup = GetLastActivePopup(hwnd);
        if (popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup)) SetActiveWindow(popup);
        return 0;
    }
    case WM_CLOSE:
        if (IsWindow(Application.mainWindow_)) PostMessageW(Application.mainWindow_, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
