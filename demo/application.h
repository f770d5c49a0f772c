// The application object: its title window (the taskbar button, which shows
// the application title), the message loop, message boxes, the screen-wide
// hourglass, and the default display of an error a handler did not handle.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

// An error raised by a handler and shown by the default error display.
class EDemoError : public std::runtime_error {
public:
    explicit EDemoError(std::wstring message) : std::runtime_error("demo error"), message_(std::move(message)) {}
    const std::wstring &Message() const { return message_; }

private:
    std::wstring message_;
};

// A text that should have been a number but is not.
class EConvertError : public EDemoError {
public:
    using EDemoError::EDemoError;
};

class TApplication {
public:
    bool Initialize(HINSTANCE instance);
    void SetTitle(const std::wstring &title);
    const std::wstring &Title() const { return title_; }
    HINSTANCE Instance() const { return instance_; }
    HWND Handle() const { return handle_; }

    // Shows the title window and then the main window, and runs the message
    // loop until the main window is destroyed. Returns the exit code.
    int Run(HWND mainWindow);

    // A modal box owned by the main window: OK, one icon, caption and text.
    void ShowMessageBox(const std::wstring &text, const std::wstring &caption, UINT icon);
    // The default error display: the error's text under the application title.
    void ShowException(const std::exception &error);

    // The hourglass for every window of the program, until restored.
    void SetHourglass(bool on);
    bool Hourglass() const { return hourglass_; }

private:
    static LRESULT CALLBACK TitleWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_ = nullptr;
    HWND handle_ = nullptr;
    HWND mainWindow_ = nullptr;
    std::wstring title_;
    bool hourglass_ = false;
};

extern TApplication Application;
