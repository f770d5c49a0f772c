// TForm1: creating the window from its layout table, dispatching its
// messages, painting the controls it draws itself, and following the dpi.
#include "Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "application.h"
#include "fonts.h"
#include "text_convert.h"

using namespace lockdemo;

TForm1 *Form1 = nullptr;

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
// CreateWindowExW and FrameSizeFor must use the same styles; otherwise the computed frame would
// not match the real one and the client area would come out the wrong size.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

// The latest check-out date the picker offers.
constexpr SYSTEMTIME kLatestCheckOut{2049, 12, 0, 31, 23, 59, 59, 999};

// Functions of newer Windows versions, looked up so the program also starts
// on older ones (which then scale with the system dpi only).
template <typename Fn>
Fn User32Function(const char *name)
{
    // Yields null when user32.dll has no such export, so callers test the result first. The step
    // through void (*)() avoids compiler warnings about casting between unlike function types.
    FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

UINT DpiOf(HWND hwnd)
{
    static const auto getDpiForWindow = User32Function<UINT(WINAPI *)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow) return getDpiForWindow(hwnd);
    HDC dc = GetDC(hwnd);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(hwnd, dc);
    return dpi;
}

SIZE FrameSizeFor(int clientWidth, int clientHeight, UINT dpi)
{
    static const auto adjustForDpi =
        User32Function<BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    // The rectangle starts as the client area and grows outward, so left and top turn negative.
    // With borders of 3 pixels and a top of 26, 400 x 300 becomes (-3, -26, 403, 303), which is
    // 406 x 329.
    RECT rect{0, 0, clientWidth, clientHeight};
    if (adjustForDpi) adjustForDpi(&rect, kFormStyle, FALSE, kFormExStyle, dpi);
    else AdjustWindowRectEx(&rect, kFormStyle, FALSE, kFormExStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

COLORREF Resolve(COLORREF colour, int systemColour)
{
    return colour == kSystemText || colour == kNoBackground ? GetSysColor(systemColour) : colour;
}

struct ControlClass {
    const wchar_t *name;
    DWORD style;
};

ControlClass ClassOf(const ControlRow &row)
{
    // The owner-drawn kinds get their looks from OnDrawItem. An edit without kFlatBorder has no
    // border here because CreateControls gives it a sunken edge through the extended style.
    switch (row.kind) {
    case Kind::Label:
    case Kind::GroupBox: return {L"STATIC", SS_OWNERDRAW};
    case Kind::Button: return {L"BUTTON", BS_PUSHBUTTON};
    case Kind::BitBtn: return {L"BUTTON", BS_OWNERDRAW};
    case Kind::Edit: return {L"EDIT", static_cast<DWORD>(ES_AUTOHSCROLL | ((row.look & kFlatBorder) ? WS_BORDER : 0))};
    case Kind::DatePicker: return {DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT};
    case Kind::TimePicker: return {DATETIMEPICK_CLASSW, DTS_TIMEFORMAT | DTS_UPDOWN};
    }
    return {L"STATIC", 0};
}

}  // namespace

// ---- Creation -------------------------------------------------------------

bool TForm1::Create(HINSTANCE instance, HWND owner)
{
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = WndProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kFormClass;
    if (!RegisterClassExW(&cls)) return false;

    // layout_ has to be filled before CreateWindowExW: WM_CREATE arrives inside that call, and
    // OnCreate builds the fonts and controls from the table.
    layout_ = FormLayout();
    // Start in the middle of the primary screen, so the dpi read on creation
    // is that screen's; OnCreate then sizes the window for it.
    SIZE size = FrameSizeFor(kClientWidth, kClientHeight, kDesignDpi);
    int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    return CreateWindowExW(kFormExStyle, kFormClass, kFormCaption, kFormStyle, x, y, size.cx, size.cy, owner,
                           nullptr, instance, this) != nullptr;
}

void TForm1::OnCreate(HWND hwnd)
{
    // Handle is set first because the controls need it as their parent and CreateWindowExW has not
    // returned yet. Then each step feeds the next: dpi_ sizes the fonts, CreateControls hands them
    // out, and PlaceControls gives the controls their positions and sizes.
    Handle = hwnd;
    dpi_ = DpiOf(hwnd);
    CreateFonts();
    CreateControls();
    PlaceControls();

    // Centred on the screen at the window's dpi.
    SIZE size = FrameSizeFor(Scale(kClientWidth), Scale(kClientHeight), dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &screen = monitor.rcMonitor;
    int x = screen.left + (screen.right - screen.left - size.cx) / 2;
    int y = screen.top + (screen.bottom - screen.top - size.cy) / 2;
    SetWindowPos(hwnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::CreateControls()
{
    // Creation order is the tab order: the tab stops first, in their order;
    // then the rest, and last the group boxes, which lie beneath the
    // controls drawn on them.
    std::vector<const ControlRow *> order;
    for (std::size_t i = 0; i < layout_.count; ++i) order.push_back(&layout_.rows[i]);
    // Tab stops rank by their own number, so tabOrder must stay below 1000 to come ahead of the
    // other controls. The stable sort keeps table order among equal ranks.
    auto rank = [](const ControlRow *row) {
        if (row->kind == Kind::GroupBox) return 2000;
        return row->tabOrder > 0 ? row->tabOrder : 1000;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const ControlRow *a, const ControlRow *b) { return rank(a) < rank(b); });

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle, GWLP_HINSTANCE));
    for (const ControlRow *row : order) {
        ControlClass cls = ClassOf(*row);
        // WS_CLIPSIBLINGS keeps a group box from painting over the controls on it, which are its
        // siblings and not its children.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | cls.style | (row->tabOrder > 0 ? WS_TABSTOP : 0);
        DWORD exStyle = row->kind == Kind::Edit && !(row->look & kFlatBorder) ? WS_EX_CLIENTEDGE : 0;
        // For a child window the menu argument carries the control id, by which OnCommand,
        // OnDrawItem and OnControlColour find the row again.
        HWND control = CreateWindowExW(exStyle, cls.name, row->text, style, 0, 0, 0, 0, Handle,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(row->id)), instance, nullptr);
        this->*(row->member) = control;
        // CreateFonts must have run before this: operator[] would otherwise insert a null handle,
        // and the control would use the system font.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[&FontOf(*row)]), FALSE);
        if (row->kind == Kind::Edit) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
    }

    // GDTR_MAX makes the picker read only the second entry, so the first may stay zero and no
    // earliest date is set.
    SYSTEMTIME latest[2] = {{}, kLatestCheckOut};
    SendMessageW(DateTimePicker1, DTM_SETRANGE, GDTR_MAX, reinterpret_cast<LPARAM>(latest));

    SendMessageW(DateTimePicker2, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm"));
    SYSTEMTIME checkOutTime;
    GetLocalTime(&checkOutTime);
    // The format above shows only hours and minutes, but the picker's value has seconds too, and
    // BitBtn2Click copies them into the check-out time.
    checkOutTime.wHour = 12;
    checkOutTime.wMinute = 34;
    checkOutTime.wSecond = 56;
    checkOutTime.wMilliseconds = 0;
    SendMessageW(DateTimePicker2, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&checkOutTime));
}

// ---- Layout at the current dpi -----------------------------------------------

int TForm1::Scale(int value) const { return MulDiv(value, static_cast<int>(dpi_), kDesignDpi); }

RECT TForm1::ClientRectOf(const ControlRow &row) const
{
    // Positions are relative to the container, so they add up through the nesting: left 10 in a
    // box at left 20 gives 30. A containerId that finds no row means the window itself. Containers
    // must not form a loop, or the recursion would not end.
    RECT rect{row.left, row.top, row.left + row.width, row.top + row.height};
    if (const ControlRow *container = layout_.Find(row.containerId)) {
        RECT outer = ClientRectOf(*container);
        OffsetRect(&rect, outer.left, outer.top);
    }
    return rect;
}

void TForm1::PlaceControls()
{
    for (std::size_t i = 0; i < layout_.count; ++i) {
        const ControlRow &row = layout_.rows[i];
        RECT r = ClientRectOf(row);
        // Scale the edges, not the sizes, so neighbours stay flush.
        int left = Scale(r.left), top = Scale(r.top);
        // At 1.5 times the design dpi, a control from 1 to 2 lands on 2 to 3, as MulDiv rounds 1.5
        // up, and a neighbour starting at 2 also starts at 3. Scaling the width by itself would
        // end the first at 4, over its neighbour.
        MoveWindow(this->*(row.member), left, top, Scale(r.right) - left, Scale(r.bottom) - top, TRUE);
    }
}

const LayoutFont &TForm1::FontOf(const ControlRow &row) const
{
    // A row's own font wins, then that of the nearest container with one, then the window's. The
    // result refers to the layout's own object because its address is the key in fonts_.
    if (row.font) return *row.font;
    if (const ControlRow *container = layout_.Find(row.containerId)) return FontOf(*container);
    return kWindowFont;
}

void TForm1::CreateFonts()
{
    fonts_[&kWindowFont] = CreateLayoutFont(kWindowFont, dpi_);
    for (std::size_t i = 0; i < layout_.count; ++i) {
        const LayoutFont &wanted = FontOf(layout_.rows[i]);
        if (!fonts_.count(&wanted)) fonts_[&wanted] = CreateLayoutFont(wanted, dpi_);
    }
}

void TForm1::DeleteFonts()
{
    for (auto &entry : fonts_) DeleteObject(entry.second);
    // Clearing matters as much as deleting: CreateFonts skips keys that are still present and
    // would keep the dead handles.
    fonts_.clear();
}

HBRUSH TForm1::Brush(COLORREF colour)
{
    // A new colour gets a null entry, which triggers the creation. The map owns the brushes until
    // OnDestroy, so callers must not delete them.
    HBRUSH &brush = brushes_[colour];
    if (!brush) brush = CreateSolidBrush(colour);
    return brush;
}

void TForm1::OnDpiChanged(UINT dpi, const RECT &suggested)
{
    dpi_ = dpi;
    DeleteFonts();
    CreateFonts();
    for (std::size_t i = 0; i < layout_.count; ++i) {
        const ControlRow &row = layout_.rows[i];
        // The controls still hold the deleted handles, so each one needs its new font before it
        // paints again.
        SendMessageW(this->*(row.member), WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[&FontOf(row)]), FALSE);
    }
    // Only the position comes from the suggested rectangle. The size is computed, so that the
    // client area fits the scaled layout.
    SIZE size = FrameSizeFor(Scale(kClientWidth), Scale(kClientHeight), dpi_);
    SetWindowPos(Handle, nullptr, suggested.left, suggested.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControls();
    InvalidateRect(Handle, nullptr, TRUE);
}

// ---- Painting ------------------------------------------------------------------

LRESULT TForm1::OnControlColour(UINT message, HDC dc, HWND control)
{
    const ControlRow *row = layout_.Find(GetDlgCtrlID(control));
    // Read-only and disabled edits send WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT, so both
    // messages come here. Controls of other kinds keep the default colours.
    if (!row || row->kind != Kind::Edit) return DefWindowProcW(Handle, message, reinterpret_cast<WPARAM>(dc),
                                                               reinterpret_cast<LPARAM>(control));
    SetTextColor(dc, Resolve(FontOf(*row).colour, COLOR_WINDOWTEXT));
    COLORREF background = Resolve(row->background, COLOR_WINDOW);
    SetBkColor(dc, background);
    return reinterpret_cast<LRESULT>(Brush(background));
}

void TForm1::OnDrawItem(const DRAWITEMSTRUCT &item)
{
    const ControlRow *row = layout_.Find(static_cast<int>(item.CtlID));
    if (!row) return;
    if (row->kind == Kind::Label) DrawLabel(item, *row);
    else if (row->kind == Kind::GroupBox) DrawGroupBox(item, *row);
    else if (row->kind == Kind::BitBtn) DrawBitBtn(item, *row);
}

void TForm1::DrawLabel(const DRAWITEMSTRUCT &item, const ControlRow &row)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    FillRect(dc, &rect, Brush(Resolve(row.background, COLOR_BTNFACE)));
    // The old font is put back at the end: the device context belongs to the caller, and a font
    // must not be deleted while it is selected into one.
    HGDIOBJ oldFont = SelectObject(dc, fonts_[&FontOf(row)]);
    SetTextColor(dc, Resolve(FontOf(row).colour, COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);

    UINT flags = DT_NOPREFIX | ((row.look & kRight) ? DT_RIGHT : (row.look & kCentre) ? DT_CENTER : DT_LEFT);
    flags |= (row.look & kWordWrap) ? DT_WORDBREAK : DT_SINGLELINE;
    std::wstring text = WindowText(item.hwndItem);
    if (row.look & kMiddle) {
        // DT_VCENTER works for single lines only, so the height is measured first; DT_CALCRECT
        // draws nothing. Text 16 high in a label of 40 leaves 24 spare and moves down 12. Text
        // taller than the label makes spare negative and moves up.
        RECT needed = rect;
        DrawTextW(dc, text.c_str(), -1, &needed, flags | DT_CALCRECT);
        int spare = (rect.bottom - rect.top) - (needed.bottom - needed.top);
        rect.top += spare / 2;
    }
    DrawTextW(dc, text.c_str(), -1, &rect, flags);
    SelectObject(dc, oldFont);
}

void TForm1::DrawGroupBox(const DRAWITEMSTRUCT &item, const ControlRow &row)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, fonts_[&FontOf(row)]);
    std::wstring text = WindowText(item.hwndItem);
    SIZE textSize{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &textSize);

    // The etched frame runs through the middle of the caption line.
    RECT frame = rect;
    frame.top += textSize.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);

    // Filled after the frame is drawn, so that it cuts a gap in the line for the caption. In the
    // reverse order the line would run through the text.
    RECT caption{rect.left + Scale(8), rect.top, rect.left + Scale(8) + textSize.cx + Scale(2), rect.top + textSize.cy};
    FillRect(dc, &caption, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, Resolve(FontOf(row).colour, COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), -1, &caption, DT_NOPREFIX | DT_SINGLELINE | DT_CENTER);
    SelectObject(dc, oldFont);
}

void TForm1::DrawBitBtn(const DRAWITEMSTRUCT &item, const ControlRow &row)
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    HGDIOBJ oldFont = SelectObject(dc, fonts_[&FontOf(row)]);
    SetTextColor(dc, Resolve(FontOf(row).colour, COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT textRect = rect;
    if (pushed) OffsetRect(&textRect, 1, 1);
    std::wstring text = WindowText(item.hwndItem);
    DrawTextW(dc, text.c_str(), -1, &textRect, DT_NOPREFIX | DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(dc, oldFont);

    // Windows sets ODS_NOFOCUSRECT while keyboard cues are hidden, so a focused button may rightly
    // show no rectangle.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = rect;
        InflateRect(&focus, -Scale(4), -Scale(4));
        DrawFocusRect(dc, &focus);
    }
}

// ---- Behaviour shared by the handlers -----------------------------------------

void TForm1::OnCommand(int id, int code)
{
    if (code != BN_CLICKED) return;
    const ControlRow *row = layout_.Find(id);
    if (!row || !row->onClick) return;
    // The library serves one card call at a time and keeps the window live
    // while it waits: a second press of a button that works with the lock
    // service does nothing until the first one's handler has ended.
    if (row->usesEncoder) {
        if (encoderWorkRunning_) return;
        encoderWorkRunning_ = true;
    }
    try {
        (this->*(row->onClick))();
    } catch (const std::exception &error) {
        // Catching here lets the code below run after a failed handler too. If the flag stayed
        // set, later clicks on encoder buttons would be ignored.
        Application.ShowException(error);
    }
    if (row->usesEncoder) encoderWorkRunning_ = false;
    // Carries out a close that OnClose put off. When another button's handler ends while an
    // encoder handler is still waiting further up the stack, the flag is still set and the window
    // stays.
    if (closePending_ && !encoderWorkRunning_) DestroyWindow(Handle);
}

bool TForm1::OnSetCursor()
{
    // On false, DefWindowProcW picks the usual cursor. Child controls offer WM_SETCURSOR to their
    // parent first, so the hourglass also holds over them.
    if (!Application.Hourglass()) return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void TForm1::OnActivate(bool active)
{
    // Give the focus back to the control that had it when the window was
    // left (for a message box, say); at first that is Button1.
    if (!active) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle, focus)) lastFocus_ = focus;
    } else {
        SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : Button1);
    }
}

bool TForm1::OnClose()
{
    // A handler still waiting on the library closes the window when it ends.
    if (encoderWorkRunning_) {
        closePending_ = true;
        return false;
    }
    DestroyWindow(Handle);
    return true;
}

void TForm1::OnShow()
{
    // The window can be shown more than once; without this flag FormShow would replace a date the
    // user has picked.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TForm1::OnDestroy()
{
    // Called at WM_NCDESTROY, when the child windows are already gone, so no control still uses
    // these fonts and brushes.
    DeleteFonts();
    for (auto &entry : brushes_) DeleteObject(entry.second);
    brushes_.clear();
}

void TForm1::ShowMessage(const std::wstring &text, const std::wstring &caption, UINT icon)
{
    Application.ShowMessageBox(text, caption, icon);
}

// ---- Handlers of the window ------------------------------------------------------

void TForm1::FormShow()
{
    // Tomorrow: now plus exactly one day.
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file;
    SystemTimeToFileTime(&now, &file);
    // Adding on the 64-bit tick count carries over month and year ends: 31 January 14:00 becomes 1
    // February 14:00.
    ULARGE_INTEGER ticks{{file.dwLowDateTime, file.dwHighDateTime}};
    ticks.QuadPart += 24ull * 60 * 60 * 10000000;  // 100 ns ticks
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME tomorrow;
    FileTimeToSystemTime(&file, &tomorrow);
    SendMessageW(DateTimePicker1, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&tomorrow));
}

// Takes the same path as the close box, so a running encoder handler postpones this too.
void TForm1::cmdExitClick() { SendMessageW(Handle, WM_CLOSE, 0, 0); }

// ---- The window procedure: dispatch only -------------------------------------------

LRESULT CALLBACK TForm1::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // CreateWindowExW passes the TForm1 pointer along in lpCreateParams. It is stored at this
    // early message so that WM_CREATE already finds its form.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no form is
    // stored yet.
    if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);

    switch (message) {
    case WM_CREATE:
        form->OnCreate(hwnd);
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) form->OnShow();
        break;
    case WM_COMMAND:
        form->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        form->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return form->OnControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
        if (form->OnSetCursor()) return TRUE;
        break;
    case WM_ACTIVATE:
        form->OnActivate(LOWORD(wParam) != WA_INACTIVE);
        // Ends here because DefWindowProcW would move the focus to the window itself, away from
        // the control OnActivate chose.
        return 0;
    case WM_DPICHANGED:
        form->OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_CLOSE:
        form->OnClose();
        // DefWindowProcW must not see this message: it would destroy the window even when OnClose
        // has put the closing off.
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        form->OnDestroy();
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
