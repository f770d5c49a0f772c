// Handlers that read the card on the encoder and show a piece of it.
#include <cstring>

#include "Unit1.h"
#include "application.h"
#include "card_reading.h"
#include "card_text.h"
#include "text_convert.h"

using namespace lockdemo;
using card_text::At;
namespace card = card_text;

namespace {

// Room for a card type, lock number or decoded time: the library writes at
// most ZAMREL_CARDTYPE_BUFSIZE bytes into any of them.
constexpr int kDecoderBufferSize = 33;
// Stops the build if the library's header comes to ask for a larger buffer than the handlers below
// provide.
static_assert(kDecoderBufferSize >= ZAMREL_CARDTYPE_BUFSIZE && kDecoderBufferSize >= ZAMREL_TIME_BUFSIZE &&
                  kDecoderBufferSize >= ZAMREL_LOCKNO_BUFSIZE,
              "");

}  // namespace

// strnlen stops at the end of CardBuf, so text that fills it without a terminator is not read past
// the buffer.
std::string TForm1::CardText() const { return std::string(CardBuf, strnlen(CardBuf, sizeof CardBuf)); }

void TForm1::ShowCardTextInField() { SetWindowTextW(edt_CardData, Widen(CardText()).c_str()); }

bool TForm1::ReadCardAndCheck()
{
    // Returns true only when the read gave 0 and CardLiesOnEncoder accepts the text. Each other
    // outcome shows its own message here, so the handlers simply return on false. While the
    // hourglass is set, OnSetCursor keeps the wait cursor over the window.
    Application.SetHourglass(true);
    int result = ReadCard(1, CardBuf);
    std::string cardText = CardText();
    bool cardFound = false;
    // The messages are shown, and closed, while the hourglass is still set.
    if (result == 1) {
        ShowMessage(L"请放一张卡在发卡器上面，\n确保 门锁软件 可以正常发卡，然后调试接口\n" + Widen(cardText),
                    L"读卡失败（返回值=1）", MB_ICONERROR);
    } else if (result != 0) {
        ShowMessage(L"读卡失败\n" + std::to_wstring(result), kNotice, MB_ICONERROR);
    } else if (CardLiesOnEncoder(cardText)) {
        cardFound = true;
    } else {
        ShowMessage(L"发卡器的感应区无卡\n" + Widen(cardText), kNotice, MB_ICONWARNING);
    }
    Application.SetHourglass(false);
    return cardFound;
}

void TForm1::BitBtn3Click()
{
    if (!ReadCardAndCheck()) return;
    ShowCardTextInField();
    std::string cardText = CardText();
    std::wstring text = L"发卡流水号：" + Widen(At(cardText, card::kIssueSerial)) + L"\n";
    if (IsM1Card(cardText)) text += L"M1卡的固有ID号：" + Widen(At(cardText, card::kM1ChipId)) + L"\n";
    text += L"白色框是完整卡数据";
    ShowMessage(text, kNotice, MB_ICONINFORMATION);
}

void TForm1::Button3Click()
{
    if (!ReadCardAndCheck()) return;
    ShowCardTextInField();
    std::string cardText = CardText();
    if (IsBlankCard(cardText)) {
        // Clears the field so that an id taken from an earlier card does not remain and pass for
        // this one's.
        SetWindowTextW(edt_coID, L"");
        ShowMessage(L"此卡是空白卡，请换一张能开门的卡", kNotice, MB_ICONWARNING);
        return;
    }
    HotelIdReading hotel = HotelIdFromCard(cardText);
    // Throwing leaves edt_coID as it was. The message quotes the piece of card text that could not
    // be converted.
    if (!hotel.ok) throw EConvertError(L"'$" + Widen(hotel.badPiece) + L"' is not a valid integer value.");
    SetWindowTextW(edt_coID, std::to_wstring(hotel.id).c_str());
}

void TForm1::BitBtn7Click()
{
    if (!ReadCardAndCheck()) return;
    ShowCardTextInField();
    char type[kDecoderBufferSize] = {};
    int result = GetCardTypeByCardDataStr(CardText().c_str(), type);
    if (result != 0) {
        ShowMessage(L"卡数据串无效：" + std::to_wstring(result), kNotice, MB_ICONWARNING);
        return;
    }
    // Only the first character of the decoded type counts. When CardTypeName has no name for it,
    // no message appears.
    if (const wchar_t *name = CardTypeName(type[0])) ShowMessage(name, kNotice, MB_ICONINFORMATION);
}

void TForm1::BitBtn8Click()
{
    if (!ReadCardAndCheck()) return;
    ShowCardTextInField();
    std::string cardText = CardText();
    char lockNo[kDecoderBufferSize] = {};
    // The id comes from edt_coID, not from the card just read; Button3Click can fill that field
    // from a card beforehand.
    int result = GetGuestLockNoByCardDataStr(CoIdFromEdit(), cardText.c_str(), lockNo);
    if (result == 0) ShowMessage(L"锁号:\n" + Widen(lockNo), kNotice, MB_ICONINFORMATION);
    else ShowMessage(DecoderFailureText(result, Widen(cardText)), kNotice, MB_ICONWARNING);
}

void TForm1::BitBtn9Click() { ShowGuestCardTime(L"离店时间:\n", false); }

void TForm1::Button2Click() { ShowGuestCardTime(L"发卡时间:\n", true); }

// The check-out time, or with `issueTime` the issue time, of a guest card.
void TForm1::ShowGuestCardTime(const wchar_t *heading, bool issueTime)
{
    if (!ReadCardAndCheck()) return;
    ShowCardTextInField();
    std::string cardText = CardText();
    // Tested before decoding, so that a card of another type gets this plain message and never
    // reaches the decoder.
    if (!IsGuestCard(cardText)) {
        ShowMessage(L"不是客人卡\n" + Widen(cardText), kNotice, MB_ICONWARNING);
        return;
    }
    // The decoder reads the time at 33-38; the issue time is moved there.
    std::string decoderInput = issueTime ? IssueTimeCardText(cardText) : cardText;
    char time[kDecoderBufferSize] = {};
    // One decoder call serves both buttons: BitBtn9Click passes the card text unchanged,
    // Button2Click the rearranged copy. In both cases a failure message quotes the card as it was
    // read, not the rearranged text.
    int result = GetGuestETimeByCardDataStr(CoIdFromEdit(), decoderInput.c_str(), time);
    if (result == 0) ShowMessage(CardTimeMessage(heading, Widen(time)), kNotice, MB_ICONINFORMATION);
    else ShowMessage(DecoderFailureText(result, Widen(cardText)), kNotice, MB_ICONWARNING);
}
