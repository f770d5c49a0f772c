// The demo window's controls, in one table. Positions and sizes are pixels at
// 96 dpi, relative to the container; fonts give face, character height,
// colour, bold and underline.
#include "Unit1_layout.h"

#include "Unit1.h"
#include "Unit1_ids.h"

namespace lockdemo {

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so colours made with RGB have a zero top byte and cannot
// equal kSystemText or kNoBackground, whose top byte is 0xFF. Black is the value 0, so a zero in a
// colour field means black and not "unset".
constexpr COLORREF kBlack = RGB(0, 0, 0);
// RGB puts red in the lowest byte, so this is 0x00FF0000 and kRed is 0x000000FF. A literal typed
// in red-green-blue order would swap the two.
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kPurple = RGB(128, 0, 128);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kGreen = RGB(0, 128, 0);
// Background of both hint labels, Label6 and Label14. Label6 ends at 440 + 41 = 481 and Label14
// starts at 480 with the same left edge and width, so the two form one silver panel without a gap.
constexpr COLORREF kSilver = RGB(192, 192, 192);
// Background of Label5 only, under the red text of kRedNoteFont.
constexpr COLORREF kMoneyGreen = RGB(192, 220, 192);
// Fixed background of the card data edit. It does not follow the system colours, so the text on it
// needs a fixed colour too.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Heights are for 96 dpi and CreateLayoutFont scales them: 35 becomes 70 at 192 dpi. The title
// label is 49 pixels high, so a taller font needs a taller row.
constexpr LayoutFont kTitleFont{L"隶书", 35, kBlue, false, false};
// Reaches further than the captions of GroupBox1, GroupBox2 and GroupBox3. Controls inside them
// with a null font take the container's font, so a new face or height here also affects Button1
// and the two date and time pickers.
constexpr LayoutFont kGroupFont{L"宋体", 14, kPurple, false, false};
// Uses fixed black, while the fonts with kSystemText follow the user's colour scheme.
constexpr LayoutFont kCaptionFont{L"宋体", 14, kBlack, false, false};
// Shared by the hotel identifier and guest generation edits. Both are 20 pixels high, which limits
// how far the height of 12 can grow.
constexpr LayoutFont kNumberFont{L"宋体", 12, kSystemText, true, false};
// Meant for rows of kind BitBtn, which the window draws in the font's colour. A plain Button takes
// the system colour whatever its font says, and the Button rows leave the font null.
constexpr LayoutFont kButtonFont{L"宋体", 14, kSystemText, false, false};
// Differs from kButtonFont in colour alone, so change face and height in both to keep the buttons
// alike. Only BitBtn3 and BitBtn2 use it.
constexpr LayoutFont kBlueButtonFont{L"宋体", 14, kBlue, false, false};
// CreateLayoutFont asks for the GB2312 character set first. A Latin face that is not listed in
// that set is still found by its second attempt, with DEFAULT_CHARSET.
constexpr LayoutFont kLockNoFont{L"Arial", 16, kSystemText, true, false};
// Same as kLockNoFont except for the fixed black. The edit's background is always white, so
// kSystemText would become unreadable under a colour scheme with light window text.
constexpr LayoutFont kCardDataFont{L"Arial", 16, kBlack, true, false};
constexpr LayoutFont kRedNoteFont{L"宋体", 14, kRed, false, false};
constexpr LayoutFont kNavyNoteFont{L"宋体", 14, kNavy, false, false};
// One pixel smaller than kNavyNoteFont, for the long note in Label4. That row also sets kWordWrap,
// and its 41 pixels leave room for a second line.
constexpr LayoutFont kSmallNavyNoteFont{L"宋体", 13, kNavy, false, false};
constexpr LayoutFont kGreenNoteFont{L"宋体", 14, kGreen, false, false};
// Height 16 matches kCardDataFont, whose edit lies directly below this caption: the label ends at
// 376 + 24 = 400, where the edit begins.
constexpr LayoutFont kCardCaptionFont{L"宋体", 16, kSystemText, false, false};
// The one font in the table with underline set. Its last two fields are bold and underline, in
// that order, and both are plain bools, so the compiler will not notice if they are swapped.
constexpr LayoutFont kHintTitleFont{L"宋体", 24, kRed, true, true};
// If this face is not installed, CreateLayoutFont leaves the face name empty and the system picks
// a GB2312 font. Widths may then differ, so the wrapped text in Label14 should keep some spare
// height; 97 pixels hold about four lines.
constexpr LayoutFont kHintFont{L"楷体", 20, kBlue, false, false};

// Short name for the background column. It must stay the pseudo-colour: a 0 there would ask for
// black.
constexpr COLORREF kNone = kNoBackground;

using K = Kind;
using F = TForm1;

// clang-format off
const ControlRow kControls[] = {
// member              id                    kind           in              left top  width height  text                                                   font                 look                          background   tab enc  onClick
{&F::Label1,           ids::Label1,          K::Label,      0,              0,   0,   955, 49,  L"门锁接口函数例程DEMO（新系统V26版）",                    &kTitleFont,         kCentre | kMiddle,            kNone,       0,  false, nullptr},
{&F::GroupBox1,        ids::GroupBox1,       K::GroupBox,   0,              8,   48,  345, 73,  L"USB口操作",                                              &kGroupFont,         kLeft,                        kNone,       0,  false, nullptr},
{&F::Button1,          ids::Button1,         K::Button,     ids::GroupBox1, 16,  24,  313, 33,  L"第一步：打开端口[initializeUSB]",                        nullptr,             kLeft,                        kNone,       1,  true,  &F::Button1Click},
{&F::Label10,          ids::Label10,         K::Label,      0,              360, 64,  113, 20,  L"酒店标识[coID]",                                         &kCaptionFont,       kRight,                       kNone,       0,  false, nullptr},
{&F::edt_coID,         ids::edt_coID,        K::Edit,       0,              480, 66,  97,  20,  L"0",                                                      &kNumberFont,        kLeft,                        kNone,       6,  false, nullptr},
{&F::Button3,          ids::Button3,         K::Button,     0,              360, 88,  217, 25,  L"从现有卡片读取酒店标识",                                 nullptr,             kLeft,                        kNone,       7,  true,  &F::Button3Click},
{&F::BitBtn6,          ids::BitBtn6,         K::BitBtn,     0,              600, 56,  321, 33,  L"读DLL的版本号[GetDLLVersion]",                           &kButtonFont,        kLeft,                        kNone,       16, false, &F::BitBtn6Click},
{&F::cmdExit,          ids::cmdExit,         K::BitBtn,     0,              600, 88,  321, 33,  L"退出",                                                   &kButtonFont,        kLeft,                        kNone,       18, false, &F::cmdExitClick},
{&F::GroupBox2,        ids::GroupBox2,       K::GroupBox,   0,              8,   128, 561, 241, L"客人卡信息[注：以下输入框没有做有效性检查，请按提示输入]", &kGroupFont,         kLeft,                        kNone,       0,  false, nullptr},
{&F::Label13,          ids::Label13,         K::Label,      ids::GroupBox2, 16,  40,  169, 25,  L"锁号[LockNo]",                                           &kCaptionFont,       kRight | kMiddle,             kNone,       0,  false, nullptr},
{&F::edt_LockNo,       ids::edt_LockNo,      K::Edit,       ids::GroupBox2, 184, 40,  97,  24,  L"01020A",                                                 &kLockNoFont,        kLeft,                        kNone,       2,  false, nullptr},
{&F::Label5,           ids::Label5,          K::Label,      ids::GroupBox2, 8,   64,  545, 25,  L"锁号，必须以门锁软件-房间定义 最后一列为准。新的门锁软件可以导出锁号", &kRedNoteFont, kCentre | kMiddle,       kMoneyGreen, 0,  false, nullptr},
{&F::Label9,           ids::Label9,          K::Label,      ids::GroupBox2, 8,   112, 169, 25,  L"退房时间[eTime]",                                        &kCaptionFont,       kRight,                       kNone,       0,  false, nullptr},
{&F::DateTimePicker1,  ids::DateTimePicker1, K::DatePicker, ids::GroupBox2, 184, 112, 121, 22,  L"",                                                       nullptr,             kLeft,                        kNone,       4,  false, nullptr},
{&F::DateTimePicker2,  ids::DateTimePicker2, K::TimePicker, ids::GroupBox2, 312, 112, 73,  22,  L"",                                                       nullptr,             kLeft,                        kNone,       5,  false, nullptr},
{&F::Label7,           ids::Label7,          K::Label,      ids::GroupBox2, 16,  160, 169, 17,  L"客人代[Dai]",                                            &kCaptionFont,       kRight,                       kNone,       0,  false, nullptr},
{&F::edt_Dai,          ids::edt_Dai,         K::Edit,       ids::GroupBox2, 184, 160, 41,  20,  L"1",                                                      &kNumberFont,        kLeft,                        kNone,       3,  false, nullptr},
{&F::Label8,           ids::Label8,          K::Label,      ids::GroupBox2, 232, 160, 73,  22,  L"（1-255）",                                              &kNavyNoteFont,      kLeft,                        kNone,       0,  false, nullptr},
{&F::Label4,           ids::Label4,          K::Label,      ids::GroupBox2, 8,   192, 545, 41,  L"客人代，用于后卡覆盖前卡，同一批次的客人DAI相同，下一批次的客人DAI+1，到256回到1", &kSmallNavyNoteFont, kCentre | kWordWrap, kNone, 0, false, nullptr},
{&F::Label17,          ids::Label17,         K::Label,      0,              8,   376, 169, 24,  L"卡数据[cardHexStr]",                                     &kCardCaptionFont,   kRight,                       kNone,       0,  false, nullptr},
{&F::edt_CardData,     ids::edt_CardData,    K::Edit,       0,              8,   400, 561, 33,  L"",                                                       &kCardDataFont,      kFlatBorder,                  kWhite,      17, false, nullptr},
{&F::GroupBox3,        ids::GroupBox3,       K::GroupBox,   0,              8,   448, 561, 121, L"使用说明",                                               &kGroupFont,         kLeft,                        kNone,       0,  false, nullptr},
{&F::Label2,           ids::Label2,          K::Label,      ids::GroupBox3, 16,  24,  465, 25,  L"1,USB端口打开之后，才能进行发卡读卡等操作；   ",          &kNavyNoteFont,      kLeft,                        kNone,       0,  false, nullptr},
{&F::Label3,           ids::Label3,          K::Label,      ids::GroupBox3, 16,  56,  465, 25,  L"2,按说明正确填写相应信息是能否发卡成功的关键步骤； ",      &kGreenNoteFont,     kLeft,                        kNone,       0,  false, nullptr},
{&F::Label20,          ids::Label20,         K::Label,      ids::GroupBox3, 16,  88,  465, 20,  L"3,读DLL版本为测试动态库，不涉及端口操作。",              &kGreenNoteFont,     kLeft,                        kNone,       0,  false, nullptr},
{&F::GroupBox4,        ids::GroupBox4,       K::GroupBox,   0,              576, 128, 361, 305, L"最常用函数",                                             nullptr,             kLeft,                        kNone,       0,  false, nullptr},
{&F::BitBtn1,          ids::BitBtn1,         K::BitBtn,     ids::GroupBox4, 16,  16,  329, 33,  L"蜂鸣[Buzzer]",                                           &kButtonFont,        kLeft,                        kNone,       8,  true,  &F::BitBtn1Click},
{&F::BitBtn3,          ids::BitBtn3,         K::BitBtn,     ids::GroupBox4, 16,  48,  329, 33,  L"读取卡数据[ReadCard]",                                   &kBlueButtonFont,    kLeft,                        kNone,       9,  true,  &F::BitBtn3Click},
{&F::BitBtn2,          ids::BitBtn2,         K::BitBtn,     ids::GroupBox4, 16,  80,  329, 33,  L"制宾客卡[GuestCard]",                                    &kBlueButtonFont,    kLeft,                        kNone,       10, true,  &F::BitBtn2Click},
{&F::BitBtn5,          ids::BitBtn5,         K::BitBtn,     ids::GroupBox4, 16,  112, 329, 33,  L"注销卡片[CardErase]",                                    &kButtonFont,        kLeft,                        kNone,       11, true,  &F::BitBtn5Click},
{&F::BitBtn7,          ids::BitBtn7,         K::BitBtn,     ids::GroupBox4, 8,   160, 337, 33,  L"读取卡片类型[GetCardTypeByCardDataStr]",                 &kButtonFont,        kLeft,                        kNone,       12, true,  &F::BitBtn7Click},
{&F::BitBtn8,          ids::BitBtn8,         K::BitBtn,     ids::GroupBox4, 8,   192, 337, 33,  L"读取客人卡锁号[GetGuestLockNoByCardDataStr]",            &kButtonFont,        kLeft,                        kNone,       13, true,  &F::BitBtn8Click},
{&F::BitBtn9,          ids::BitBtn9,         K::BitBtn,     ids::GroupBox4, 8,   224, 337, 33,  L"读取客人离店时间[GetGuestETimeByCardDataStr]",           &kButtonFont,        kLeft,                        kNone,       14, true,  &F::BitBtn9Click},
{&F::Button2,          ids::Button2,         K::Button,     ids::GroupBox4, 8,   264, 337, 33,  L"读取发卡时间[也是GetGuestETimeByCardDataStr]",           nullptr,             kLeft,                        kNone,       15, true,  &F::Button2Click},
{&F::Label6,           ids::Label6,          K::Label,      0,              576, 440, 361, 41,  L"温馨提示",                                               &kHintTitleFont,     kCentre | kMiddle | kWordWrap, kSilver,    0,  false, nullptr},
{&F::Label14,          ids::Label14,         K::Label,      0,              576, 480, 361, 97,  L"请先用 门锁软件 发卡，确保发卡器与卡片是OK的，不要关闭门锁软件，然后打开本例程DEMO测试接口，谢谢！", &kHintFont, kCentre | kWordWrap, kSilver, 0, false, nullptr},
};
// clang-format on

}  // namespace

// The end of the chain for null fonts: Button3 lies directly in the window, and Button2 gets here
// through GroupBox4, which has no font of its own. A const at namespace scope is private to its
// source file by default; the extern declaration in the header is what makes this one visible
// elsewhere.
const LayoutFont kWindowFont{L"宋体", 12, kSystemText, false, false};
// Separate from the application title that WinMain sets, which appears on the taskbar button and
// above error messages. Changing one leaves the other as it is. The header declares the array
// without a size, so code that includes it cannot use sizeof on it.
const wchar_t kFormCaption[] = L"演示程序 DEMO";

// Returns a pointer into the table itself, not a copy, so for the layout from FormLayout it stays
// valid while the program runs. Callers must check for null before using the row.
const ControlRow *Layout::Find(int id) const
{
    // Scans from the top and stops at the first match. For id 1009 it compares nine rows and
    // returns the one for GroupBox2. With a few dozen rows no index is needed.
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].id == id) return &rows[i];
    // Also the answer for container id 0, since the window has no row, and for IDOK and IDCANCEL.
    return nullptr;
}

// The only way to the table from other source files, as kControls is in an unnamed namespace. The
// count comes from the array's size, so a new row is included without further change. This works
// only where the array itself is visible, since sizeof a pointer would give a wrong count.
Layout FormLayout() { return Layout{kControls, sizeof kControls / sizeof kControls[0]}; }

}  // namespace lockdemo
