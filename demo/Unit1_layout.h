// The demo window's layout as data: one row per control, at 96 dots per inch.
#pragma once

#include <windows.h>

#include <cstddef>

class TForm1;

namespace lockdemo {

enum class Kind {
    Label,       // drawn by the window: alignment, wrapping and colours below
    GroupBox,    // drawn by the window: etched frame with its caption
    Button,      // a standard push button: its text takes the system colour
    BitBtn,      // a button without picture, drawn by the window in its font colour
    Edit,
    DatePicker,  // short date format
    TimePicker,  // "HH:mm"
};

// Pseudo-colours resolved when painting.
constexpr COLORREF kSystemText = 0xFF000001;  // the system window-text colour
constexpr COLORREF kNoBackground = 0xFF000002;  // the container's background

struct LayoutFont {
    const wchar_t *face;
    int pixelHeight;  // character height at 96 dpi
    COLORREF colour;
    bool bold;
    bool underline;
};

// Label alignment and edit border.
enum Look : unsigned {
    kLeft = 0,
    kRight = 1,
    kCentre = 2,
    kMiddle = 4,     // vertically centred
    kWordWrap = 8,
    kFlatBorder = 16,
};

struct ControlRow {
    HWND TForm1::*member;
    int id;
    Kind kind;
    int containerId;  // 0: the window itself
    int left, top, width, height;  // relative to the container
    const wchar_t *text;
    const LayoutFont *font;  // null: the container's font
    unsigned look;
    COLORREF background;
    int tabOrder;  // 1 first; 0 no tab stop
    bool usesEncoder;  // its handler works with the lock service and waits
    void (TForm1::*onClick)();
};

struct Layout {
    const ControlRow *rows;
    std::size_t count;
    const ControlRow *Find(int id) const;
};

// The window itself.
constexpr int kClientWidth = 955;
constexpr int kClientHeight = 590;
constexpr int kDesignDpi = 96;
extern const LayoutFont kWindowFont;
extern const wchar_t kFormCaption[];

Layout FormLayout();

}  // namespace lockdemo
