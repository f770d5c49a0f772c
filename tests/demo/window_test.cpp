// The demo window as it opens: values, layout, keyboard, closing.
#include <gtest/gtest.h>

#include "demo_test_support.h"
#include "screen_capture.h"

namespace lockdemo::test {
namespace {

// Each test starts a DemoProcess of its own, asserts Started() before touching anything, and then
// examines the running window from outside with Win32 calls, finding controls by their ids. Focus
// is compared as a control id through ControlIdOf, since a control may hold the focus in a window
// inside it. The keyboard test sends real input with PressTab, so it needs the demo in the
// foreground and waits after each stroke for the focus to move.
ULONGLONG Ticks(const SYSTEMTIME &t)
{
    // A FILETIME counts 100 ns units in one number, so adding a day works across the end of a
    // month or year. No time zone is applied: compare only values that are all local time.
    FILETIME f;
    SystemTimeToFileTime(&t, &f);
    // Widened to 64 bits before the shift, since a 32-bit DWORD cannot be shifted by 32.
    return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

constexpr ULONGLONG kTicksPerMinute = 60ull * 10000000;

// The control of the demo window that holds the given window (itself or a
// part of it).
int ControlIdOf(HWND main, HWND hwnd)
{
    while (hwnd && GetParent(hwnd) != main) hwnd = GetParent(hwnd);
    // Null when nothing has the focus or the climb never met main, as when main itself has it.
    return hwnd ? GetDlgCtrlID(hwnd) : 0;
}

// Sends the whole stroke in one SendInput call, so that no other input falls between its events:
// two for Tab, four for Shift+Tab, with Shift held around the Tab.
void PressTab(bool shift)
{
    std::vector<INPUT> keys;
    auto key = [&](WORD vk, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(in);
    };
    if (shift) key(VK_SHIFT, false);
    key(VK_TAB, false);
    key(VK_TAB, true);
    if (shift) key(VK_SHIFT, true);
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// Polls every 50 ms, because the demo handles the injected keys in its own time. Any id other than
// from ends the wait, 0 included; after the time limit from itself comes back, and the caller's
// comparison with the next control fails.
int WaitForFocusChange(DemoProcess &demo, int from)
{
    for (int waited = 0; waited < UpperBoundMs(10000); waited += 50) {
        int now = ControlIdOf(demo.Window(), demo.Focus());
        if (now != from) return now;
        Sleep(50);
    }
    return from;
}

TEST(LockDemoWindow, OpensWithItsStartValues)
{
    SYSTEMTIME before;
    GetLocalTime(&before);
    DemoProcess demo;
    ASSERT_TRUE(demo.Started()) << demo.StartReport();
    SYSTEMTIME after;
    GetLocalTime(&after);

    EXPECT_EQ(demo.Text(ids::edt_LockNo), L"01020A");
    EXPECT_EQ(demo.Text(ids::edt_Dai), L"1");
    EXPECT_EQ(demo.Text(ids::edt_coID), L"0");
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"");
    EXPECT_EQ(ControlIdOf(demo.Window(), demo.Focus()), ids::Button1);

    // Tomorrow, at about the time the window opened.
    ULONGLONG checkOut = Ticks(demo.PickerValue(ids::DateTimePicker1));
    ULONGLONG oneDay = 24 * 60 * kTicksPerMinute;
    // A minute of slack on both sides: if before is 10:00:05 and after is 10:00:07, the picker may
    // hold 09:59:05 to 10:01:07 tomorrow.
    EXPECT_GE(checkOut + kTicksPerMinute, Ticks(before) + oneDay);
    EXPECT_LE(checkOut, Ticks(after) + oneDay + kTicksPerMinute);

    SYSTEMTIME timeOfDay = demo.PickerValue(ids::DateTimePicker2);
    EXPECT_EQ(timeOfDay.wHour, 12);
    EXPECT_EQ(timeOfDay.wMinute, 34);
    EXPECT_EQ(timeOfDay.wSecond, 56);
    EXPECT_EQ(demo.Text(ids::DateTimePicker2), L"12:34");  // shown as "HH:mm"

    SYSTEMTIME latest = demo.PickerLatest(ids::DateTimePicker1);
    EXPECT_EQ(latest.wYear, 2049);
    EXPECT_EQ(latest.wMonth, 12);
    EXPECT_EQ(latest.wDay, 31);

    wchar_t caption[64] = {};
    GetWindowTextW(demo.Window(), caption, 64);
    EXPECT_STREQ(caption, L"演示程序 DEMO");

    // The taskbar button belongs to the title window, which owns the form.
    HWND title = GetWindow(demo.Window(), GW_OWNER);
    ASSERT_NE(title, nullptr);
    wchar_t titleText[64] = {};
    GetWindowTextW(title, titleText, 64);
    EXPECT_STREQ(titleText, L"感应卡Demo演示系统");
    EXPECT_TRUE(IsWindowVisible(title));
    EXPECT_EQ(GetWindow(title, GW_OWNER), nullptr);
    // Windows gives a taskbar button to a visible window without an owner unless it has the tool
    // window style, hence these three checks together.
    EXPECT_FALSE(GetWindowLongW(title, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    // A dialog frame: close box only, fixed size.
    LONG style = GetWindowLongW(demo.Window(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

    // The picture of the window for the test record, once the demo has
    // painted it (RDW_UPDATENOW returns after its WM_PAINT).
    RedrawWindow(demo.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT frame;
    GetWindowRect(demo.Window(), &frame);
    EXPECT_TRUE(SavePng(CaptureScreen(frame), "..\\lockdemo-window.png"));
}

// Where each control lies in the window's client area at 96 dpi, and its text.
struct Placement {
    int id;
    int left, top, width, height;
    // Null for a text this table leaves unchecked, as for the two date and time pickers.
    const wchar_t *text;
};

// A control inside a group box has coordinates from the form's corner too: Button1 at 24, 72 lies
// in GroupBox1, which starts at 8, 48. Texts are compared exactly, down to the trailing blanks of
// Label2 and Label3.
const Placement kPlacements[] = {
    {ids::Label1, 0, 0, 955, 49, L"门锁接口函数例程DEMO（新系统V26版）"},
    {ids::GroupBox1, 8, 48, 345, 73, L"USB口操作"},
    {ids::Button1, 24, 72, 313, 33, L"第一步：打开端口[initializeUSB]"},
    {ids::Label10, 360, 64, 113, 20, L"酒店标识[coID]"},
    {ids::edt_coID, 480, 66, 97, 20, L"0"},
    {ids::Button3, 360, 88, 217, 25, L"从现有卡片读取酒店标识"},
    {ids::BitBtn6, 600, 56, 321, 33, L"读DLL的版本号[GetDLLVersion]"},
    {ids::cmdExit, 600, 88, 321, 33, L"退出"},
    {ids::GroupBox2, 8, 128, 561, 241, L"客人卡信息[注：以下输入框没有做有效性检查，请按提示输入]"},
    {ids::Label13, 24, 168, 169, 25, L"锁号[LockNo]"},
    {ids::edt_LockNo, 192, 168, 97, 24, L"01020A"},
    {ids::Label5, 16, 192, 545, 25, L"锁号，必须以门锁软件-房间定义 最后一列为准。新的门锁软件可以导出锁号"},
    {ids::Label9, 16, 240, 169, 25, L"退房时间[eTime]"},
    {ids::DateTimePicker1, 192, 240, 121, 22, nullptr},
    {ids::DateTimePicker2, 320, 240, 73, 22, nullptr},
    {ids::Label7, 24, 288, 169, 17, L"客人代[Dai]"},
    {ids::edt_Dai, 192, 288, 41, 20, L"1"},
    {ids::Label8, 240, 288, 73, 22, L"（1-255）"},
    {ids::Label4, 16, 320, 545, 41, L"客人代，用于后卡覆盖前卡，同一批次的客人DAI相同，下一批次的客人DAI+1，到256回到1"},
    {ids::Label17, 8, 376, 169, 24, L"卡数据[cardHexStr]"},
    {ids::edt_CardData, 8, 400, 561, 33, L""},
    {ids::GroupBox3, 8, 448, 561, 121, L"使用说明"},
    {ids::Label2, 24, 472, 465, 25, L"1,USB端口打开之后，才能进行发卡读卡等操作；   "},
    {ids::Label3, 24, 504, 465, 25, L"2,按说明正确填写相应信息是能否发卡成功的关键步骤； "},
    {ids::Label20, 24, 536, 465, 20, L"3,读DLL版本为测试动态库，不涉及端口操作。"},
    {ids::GroupBox4, 576, 128, 361, 305, L"最常用函数"},
    {ids::BitBtn1, 592, 144, 329, 33, L"蜂鸣[Buzzer]"},
    {ids::BitBtn3, 592, 176, 329, 33, L"读取卡数据[ReadCard]"},
    {ids::BitBtn2, 592, 208, 329, 33, L"制宾客卡[GuestCard]"},
    {ids::BitBtn5, 592, 240, 329, 33, L"注销卡片[CardErase]"},
    {ids::BitBtn7, 584, 288, 337, 33, L"读取卡片类型[GetCardTypeByCardDataStr]"},
    {ids::BitBtn8, 584, 320, 337, 33, L"读取客人卡锁号[GetGuestLockNoByCardDataStr]"},
    {ids::BitBtn9, 584, 352, 337, 33, L"读取客人离店时间[GetGuestETimeByCardDataStr]"},
    {ids::Button2, 584, 392, 337, 33, L"读取发卡时间[也是GetGuestETimeByCardDataStr]"},
    {ids::Label6, 576, 440, 361, 41, L"温馨提示"},
    {ids::Label14, 576, 480, 361, 97, L"请先用 门锁软件 发卡，确保发卡器与卡片是OK的，不要关闭门锁软件，然后打开本例程DEMO测试接口，谢谢！"},
};

TEST(LockDemoWindow, PlacesEveryControlCentredOnTheScreen)
{
    DemoProcess demo;
    ASSERT_TRUE(demo.Started()) << demo.StartReport();
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest pixel: at 120 dpi the client width is 955 * 120 / 96 = 1193.75,
    // so 1194.
    auto scaled = [&](int v) { return MulDiv(v, dpi, 96); };

    RECT client;
    GetClientRect(demo.Window(), &client);
    EXPECT_EQ(client.right, scaled(955));
    EXPECT_EQ(client.bottom, scaled(590));

    RECT frame;
    GetWindowRect(demo.Window(), &frame);
    // One pixel of tolerance for the halves lost to integer division. The centre is that of the
    // whole primary screen, taskbar included.
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    for (const Placement &p : kPlacements) {
        SCOPED_TRACE(p.id);
        HWND control = demo.Control(p.id);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(IsWindowVisible(control));
        EXPECT_TRUE(IsWindowEnabled(control));
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, demo.Window(), reinterpret_cast<POINT *>(&r), 2);
        EXPECT_EQ(r.left, scaled(p.left));
        EXPECT_EQ(r.top, scaled(p.top));
        // The far edge is scaled as one sum; adding a scaled width to a scaled left edge would
        // round twice and could miss by a pixel.
        EXPECT_EQ(r.right, scaled(p.left + p.width));
        EXPECT_EQ(r.bottom, scaled(p.top + p.height));
        if (p.text) {
            EXPECT_EQ(demo.Text(p.id), p.text);
        }
    }
}

TEST(LockDemoWindow, TabAndShiftTabWalkTheControls)
{
    const int order[] = {ids::Button1,  ids::edt_LockNo, ids::edt_Dai,  ids::DateTimePicker1, ids::DateTimePicker2,
                         ids::edt_coID, ids::Button3,    ids::BitBtn1,  ids::BitBtn3,         ids::BitBtn2,
                         ids::BitBtn5,  ids::BitBtn7,    ids::BitBtn8,  ids::BitBtn9,         ids::Button2,
                         ids::BitBtn6,  ids::edt_CardData, ids::cmdExit};
    const int count = sizeof order / sizeof order[0];
    DemoProcess demo;
    ASSERT_TRUE(demo.Started()) << demo.StartReport();
    // PressTab's keys reach the demo only while it is the foreground window.
    SetForegroundWindow(demo.Window());
    ASSERT_EQ(ControlIdOf(demo.Window(), demo.Focus()), ids::Button1);

    int focus = ids::Button1;
    for (int step = 1; step <= count; ++step) {  // once round, back to Button1
        PressTab(false);
        focus = WaitForFocusChange(demo, focus);
        // With 18 controls, step 18 gives index 0, Button1 again.
        EXPECT_EQ(focus, order[step % count]) << "after " << step << " Tab";
    }
    for (int step = 1; step <= count; ++step) {
        PressTab(true);
        focus = WaitForFocusChange(demo, focus);
        // Backwards from Button1: step 1 gives index 17, cmdExit, and step 18 gives index 0.
        EXPECT_EQ(focus, order[(count - step) % count]) << "after " << step << " Shift+Tab";
    }
}

TEST(LockDemoWindow, EndsByTheExitButtonOrTheCloseBox)
{
    for (bool byExitButton : {true, false}) {
        SCOPED_TRACE(byExitButton ? "exit button" : "close box");
        // A new process each round, since the one before was told to end.
        DemoProcess demo;
        ASSERT_TRUE(demo.Started()) << demo.StartReport();
        if (byExitButton) demo.Click(ids::cmdExit);
        else PostMessageW(demo.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(demo.WaitForExit(10000));
    }
}

}  // namespace
}  // namespace lockdemo::test
