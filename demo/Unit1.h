// TForm1: the demo's one window. Its controls are laid out from the table in
// Unit1_layout.cpp; its handlers call the library and report in message boxes.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "Unit1_layout.h"
#include "zamrel.h"

class TForm1 {
public:
    HWND Handle = nullptr;

    // The controls, named as in the layout table.
    HWND Label1 = nullptr, GroupBox1 = nullptr, Button1 = nullptr, Label10 = nullptr, edt_coID = nullptr,
         Button3 = nullptr, BitBtn6 = nullptr, cmdExit = nullptr, GroupBox2 = nullptr, Label13 = nullptr,
         edt_LockNo = nullptr, Label5 = nullptr, Label9 = nullptr, DateTimePicker1 = nullptr,
         DateTimePicker2 = nullptr, Label7 = nullptr, edt_Dai = nullptr, Label8 = nullptr, Label4 = nullptr,
         Label17 = nullptr, edt_CardData = nullptr, GroupBox3 = nullptr, Label2 = nullptr, Label3 = nullptr,
         Label20 = nullptr, GroupBox4 = nullptr, BitBtn1 = nullptr, BitBtn3 = nullptr, BitBtn2 = nullptr,
         BitBtn5 = nullptr, BitBtn7 = nullptr, BitBtn8 = nullptr, BitBtn9 = nullptr, Button2 = nullptr,
         Label6 = nullptr, Label14 = nullptr;

    // Creates the window (hidden), centred on the screen, owned by owner.
    bool Create(HINSTANCE instance, HWND owner);

    // Event handlers, bound in the layout table (FormShow to the window).
    void FormShow();
    void cmdExitClick();
    void Button1Click();
    void BitBtn1Click();
    void BitBtn6Click();
    void BitBtn2Click();
    void BitBtn5Click();
    void BitBtn3Click();
    void Button3Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void Button2Click();

private:
    void ShowGuestCardTime(const wchar_t *heading, bool issueTime);
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Window messages.
    void OnCreate(HWND hwnd);
    void OnShow();
    void OnCommand(int id, int code);
    void OnDrawItem(const DRAWITEMSTRUCT &item);
    LRESULT OnControlColour(UINT message, HDC dc, HWND control);
    bool OnSetCursor();
    void OnActivate(bool active);
    void OnDpiChanged(UINT dpi, const RECT &suggested);
    bool OnClose();
    void OnDestroy();  // the window's own resources, after its controls

    // Layout at the current dpi.
    int Scale(int value) const;
    void CreateControls();
    void PlaceControls();
    void CreateFonts();
    void DeleteFonts();
    const lockdemo::LayoutFont &FontOf(const lockdemo::ControlRow &row) const;
    RECT ClientRectOf(const lockdemo::ControlRow &row) const;
    HBRUSH Brush(COLORREF colour);
    void DrawLabel(const DRAWITEMSTRUCT &item, const lockdemo::ControlRow &row);
    void DrawGroupBox(const DRAWITEMSTRUCT &item, const lockdemo::ControlRow &row);
    void DrawBitBtn(const DRAWITEMSTRUCT &item, const lockdemo::ControlRow &row);

    // Shared by the handlers.
    static constexpr wchar_t kNotice[] = L"提示";  // the caption of most message boxes
    bool ReadCardAndCheck();
    std::string CardText() const;
    void ShowCardTextInField();
    int CoIdFromEdit() const;
    void ShowMessage(const std::wstring &text, const std::wstring &caption, UINT icon);

    lockdemo::Layout layout_{};
    UINT dpi_ = lockdemo::kDesignDpi;
    std::map<const lockdemo::LayoutFont *, HFONT> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    HWND lastFocus_ = nullptr;
    bool shown_ = false;
    bool encoderWorkRunning_ = false;
    bool closePending_ = false;

    // The card as last read; every reading handler refills it first.
    char CardBuf[ZAMREL_CARDDATA_BUFSIZE] = {};
};

extern TForm1 *Form1;
