// Handlers that act on the link or the card encoder without reading a card
// first: open the link, buzzer, version, issue a guest card, erase a card.
#include "Unit1.h"

#include <commctrl.h>

#include "application.h"
#include "edit_numbers.h"
#include "text_convert.h"

using namespace lockdemo;

namespace {

// Room for the version text or a card data string; the library writes at
// most ZAMREL_VERSION_BUFSIZE and ZAMREL_CARDDATA_BUFSIZE bytes.
constexpr int kResultBufferSize = 257;
static_assert(kResultBufferSize >= ZAMREL_CARDDATA_BUFSIZE && kResultBufferSize >= ZAMREL_VERSION_BUFSIZE, "");

ClockReading Reading(const SYSTEMTIME &t) { return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute}; }

SYSTEMTIME PickerValue(HWND picker)
{
    SYSTEMTIME value{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&value));
    return value;
}

}  // namespace

int TForm1::CoIdFromEdit() const { return NumberFromEdit(WindowText(edt_coID)); }

void TForm1::Button1Click()
{
    int result = initializeUSB(1);
    if (result != 0) ShowMessage(L"打开USB失败\n" + std::to_wstring(result), kNotice, MB_ICONWARNING);
    else ShowMessage(L"打开USB成功", kNotice, MB_ICONINFORMATION);
}

void TForm1::BitBtn1Click() { Buzzer(1, 50); }

void TForm1::BitBtn6Click()
{
    char version[kResultBufferSize] = {};
    if (GetDLLVersion(version) == 0) ShowMessage(L"DLL版本号：" + Widen(version), kNotice, MB_ICONINFORMATION);
}

void TForm1::BitBtn2Click()
{
    // The check-out date takes the time of day of the time picker, and
    // keeps it after the card is issued.
    SYSTEMTIME checkOut = PickerValue(DateTimePicker1);
    SYSTEMTIME timeOfDay = PickerValue(DateTimePicker2);
    checkOut.wHour = timeOfDay.wHour;
    checkOut.wMinute = timeOfDay.wMinute;
    checkOut.wSecond = timeOfDay.wSecond;
    checkOut.wMilliseconds = timeOfDay.wMilliseconds;
    SendMessageW(DateTimePicker1, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&checkOut));

    Application.SetHourglass(true);
    std::string lockNo = Narrow(WindowText(edt_LockNo));
    std::string eTime = CardTimeText(Reading(checkOut));
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string issueTime = CardTimeText(Reading(now));
    int dai = GuestGenerationFromEdit(WindowText(edt_Dai));
    int coID = CoIdFromEdit();

    char card[kResultBufferSize] = {};
    int result = GuestCard(1, coID, 0, dai, 0, 0, issueTime.c_str(), eTime.c_str(), lockNo.c_str(), card);
    SetWindowTextW(edt_CardData, Widen(card).c_str());
    Application.SetHourglass(false);

    if (result != 0) ShowMessage(L"调用发卡函数失败\n" + std::to_wstring(result), kNotice, MB_ICONWARNING);
    else ShowMessage(L"制卡后，请调用读卡函数，数据一致才是真正的制卡成功！", L"调用发卡函数成功", MB_ICONINFORMATION);
}

void TForm1::BitBtn5Click()
{
    Application.SetHourglass(true);
    int coID = CoIdFromEdit();
    char card[kResultBufferSize] = {};
    int result = CardErase(1, coID, card);
    SetWindowTextW(edt_CardData, Widen(card).c_str());
    Application.SetHourglass(false);

    if (result != 0) ShowMessage(L"注销失败\n" + std::to_wstring(result), kNotice, MB_ICONWARNING);
    else ShowMessage(L"注销成功", kNotice, MB_ICONINFORMATION);
}
