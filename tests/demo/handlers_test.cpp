// The demo's buttons against a scripted lock service: what goes on the wire,
// what the fields show and what the message boxes say.
#include <gtest/gtest.h>

#include "demo_test_support.h"
#include "screen_capture.h"

namespace lockdemo::test {
namespace {

// The caption of the boxes tested here but for three: a successful issue, Button3's read failing
// with code 1, and the conversion error.
const std::wstring kNotice = L"提示";

TEST(LockDemoLink, OpensTheLinkOnceTheLockServiceAnswers)
{
    // The demo starts before there is a service, and the same process opens the link later. So the
    // test also shows that a failed attempt does not spoil the next one.
    DemoProcess demo;
    ASSERT_TRUE(demo.Started()) << demo.StartReport();
    // No lock service yet: the library gives up after its wait.
    demo.Click(ids::Button1);
    ExpectBox(demo, kNotice, L"打开USB失败\n1", BoxIcon::Warning, 20000);

    FakeLockService service;
    ASSERT_TRUE(service.Listening());
    demo.Click(ids::Button1);
    ExpectBox(demo, kNotice, L"打开USB成功", BoxIcon::Information);
    ASSERT_TRUE(service.WaitForConnections(1, UpperBoundMs(5000)));

    // The buzzer says nothing, whatever the lock service answers.
    service.Script(Reply("AS9"));
    demo.Click(ids::BitBtn1);
    // The click is only posted, so the request has to arrive before Lines() is compared and before
    // the silence is timed.
    ASSERT_TRUE(service.WaitForRequests(1, UpperBoundMs(5000)));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"KB|BT50"});
    EXPECT_TRUE(demo.NoMessageBoxFor(1500));
}

// No service runs and Button1 is never clicked. The three card calls give 10, but the field fares
// differently: a failed erase overwrites it, a failed read leaves it alone.
TEST(LockDemoWithoutLink, AnswersWithTheLibrarysOwnResults)
{
    DemoProcess demo;
    ASSERT_TRUE(demo.Started()) << demo.StartReport();

    demo.Click(ids::BitBtn6);
    ExpectBox(demo, kNotice, L"DLL版本号：Velkor-20250108-5555", BoxIcon::Information);

    // The library writes nothing without a link: the field shows the empty
    // buffer, not what it held before.
    demo.SetText(ids::edt_CardData, L"earlier text");
    demo.Click(ids::BitBtn5);
    ExpectBox(demo, kNotice, L"注销失败\n10", BoxIcon::Warning);
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"");

    demo.Click(ids::BitBtn2);
    ExpectBox(demo, kNotice, L"调用发卡函数失败\n10", BoxIcon::Warning);

    demo.SetText(ids::edt_CardData, L"earlier text");
    demo.Click(ids::BitBtn3);
    ExpectBox(demo, kNotice, L"读卡失败\n10", BoxIcon::Error);
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"earlier text");
}

using LockDemoIssue = LinkedDemo;

TEST_F(LockDemoIssue, SendsTheTypedValuesAndShowsTheCardWritten)
{
    // Read first, so that the fields not set below keep valid values.
    SYSTEMTIME checkOutDay = demo.PickerValue(ids::DateTimePicker1);
    checkOutDay.wYear = 2025;
    checkOutDay.wMonth = 1;
    checkOutDay.wDay = 9;
    // Thursday, counted from Sunday = 0, which is what 9 January 2025 was.
    checkOutDay.wDayOfWeek = 4;
    checkOutDay.wHour = 8;
    checkOutDay.wMinute = 5;
    demo.SetPickerValue(ids::DateTimePicker1, checkOutDay);
    // 257 leaves 1 after division by 256, hence LS1 in the request.
    demo.SetText(ids::edt_Dai, L"257");

    const std::string written = GuestCardText();
    service.Script(Reply("AS0|CD" + written));
    demo.Click(ids::BitBtn2);
    ExpectBox(demo, L"调用发卡函数成功", L"制卡后，请调用读卡函数，数据一致才是真正的制卡成功！", BoxIcon::Information);
    ASSERT_TRUE(service.WaitForRequests(1, UpperBoundMs(1000)));
    // CO is the picked day with the time 12:34, not the 08:05 set above: the handler puts in its
    // own time of day. BN repeats the first two digits of the lock number, 01 here and 7F in the
    // second issue.
    EXPECT_EQ(service.Lines().at(0), "KR|BN01|CN0|RN01020A|CT06|CO2501091234|LS1");
    EXPECT_EQ(demo.Text(ids::edt_CardData), Wide(written));

    // The check-out date keeps the time of day it was issued with.
    SYSTEMTIME after = demo.PickerValue(ids::DateTimePicker1);
    EXPECT_EQ(after.wYear, 2025);
    EXPECT_EQ(after.wMonth, 1);
    EXPECT_EQ(after.wDay, 9);
    EXPECT_EQ(after.wHour, 12);
    EXPECT_EQ(after.wMinute, 34);
    EXPECT_EQ(after.wSecond, 56);

    // A failed issue still shows what came back; a negative generation
    // keeps its sign, and the library sends its lowest byte.
    demo.SetText(ids::edt_Dai, L"-1");
    demo.SetText(ids::edt_LockNo, L"7F0003");
    service.Script(Reply("AS5|CDC9ABCDEF"));
    demo.Click(ids::BitBtn2);
    ExpectBox(demo, kNotice, L"调用发卡函数失败\n5", BoxIcon::Warning);
    ASSERT_TRUE(service.WaitForRequests(2, UpperBoundMs(1000)));
    // The lowest byte of -1 is 0xFF, hence LS255. CO is unchanged, since the picker still holds
    // the date and time left by the first issue.
    EXPECT_EQ(service.Lines().at(1), "KR|BN7F|CN0|RN7F0003|CT06|CO2501091234|LS255");
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"C9ABCDEF");
}

TEST_F(LockDemoIssue, EraseShowsTheReturnedCardEvenWhenItFails)
{
    service.Script(Reply("AS3|CD5515FF0123"));
    demo.Click(ids::BitBtn5);
    ExpectBox(demo, kNotice, L"注销失败\n3", BoxIcon::Warning);
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"5515FF0123");

    service.Script(Reply("AS0|CDC9FFFF"));
    demo.Click(ids::BitBtn5);
    ExpectBox(demo, kNotice, L"注销成功", BoxIcon::Information);
    EXPECT_EQ(demo.Text(ids::edt_CardData), L"C9FFFF");
    // An erase sends KD alone, with no card data or lock number.
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"KD", "KD"}));
}

using LockDemoRead = LinkedDemo;

TEST_F(LockDemoRead, ShowsTheSerialAndTheM1Identifier)
{
    // The lock service hands this card out with the prefix 5521.
    NextReadGives("AS0|CD" + GuestCardText("5521"));
    demo.Click(ids::BitBtn3);
    // Not ExpectBox, which would close the box before the picture below is taken.
    auto box = demo.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, kNotice);
    // The serial is the eight characters from position 25, 6 0 014300. The identifier is positions
    // 77 to 88, with the mark 04 included.
    EXPECT_EQ(box->text, L"发卡流水号：60014300\nM1卡的固有ID号：040011223344\n白色框是完整卡数据");
    EXPECT_EQ(box->icon, BoxIcon::Information);
    // The card came with 5521, yet the field must show 5515; the rest is unchanged.
    EXPECT_EQ(demo.Text(ids::edt_CardData), Wide(GuestCardText("5515")));

    // The picture of the window with a message box, for the test record.
    RECT frame, boxFrame;
    GetWindowRect(demo.Window(), &frame);
    GetWindowRect(box->window, &boxFrame);
    UnionRect(&frame, &frame, &boxFrame);
    EXPECT_TRUE(SavePng(CaptureScreen(frame), "..\\lockdemo-message-box.png"));
    EXPECT_TRUE(demo.CloseMessageBox(*box));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"KI|"});

    // Shorter than the M1 mark: no identifier line.
    NextReadGives("AS0|CD" + GuestCardText().substr(0, 79));
    // 79 characters leave only three of the twelve from position 77 on.
    demo.Click(ids::BitBtn3);
    ExpectBox(demo, kNotice, L"发卡流水号：60014300\n白色框是完整卡数据", BoxIcon::Information);
}

TEST_F(LockDemoRead, ShowsTheGuestCardsLockTimesAndType)
{
    const std::string card = GuestCardText();
    // Each button reads the card anew, so every click needs its own scripted reply.
    NextReadGives("AS0|CD" + card);
    demo.Click(ids::BitBtn8);
    ExpectBox(demo, kNotice, L"锁号:\n01020A", BoxIcon::Information);

    NextReadGives("AS0|CD" + card);
    demo.Click(ids::BitBtn9);
    ExpectBox(demo, kNotice, L"离店时间:\n2406151430\n24年06月15日  14:30", BoxIcon::Information);

    NextReadGives("AS0|CD" + card);
    demo.Click(ids::Button2);
    ExpectBox(demo, kNotice, L"发卡时间:\n2501081200\n25年01月08日  12:00", BoxIcon::Information);

    NextReadGives("AS0|CD" + card);
    // BitBtn7 makes two requests, first the read and then the type query, so the replies are
    // scripted in that order.
    service.Script(Reply("AS0|CT6"));
    demo.Click(ids::BitBtn7);
    ExpectBox(demo, kNotice, L"客人卡", BoxIcon::Information);
    EXPECT_EQ(service.Lines().back(), "GT|CD" + card);

    // The type query failing, and a type code that names nothing.
    NextReadGives("AS0|CD" + card);
    // The result code decides: type 6 is in the reply, but 4 makes the query fail.
    service.Script(Reply("AS4|CT6"));
    demo.Click(ids::BitBtn7);
    ExpectBox(demo, kNotice, L"卡数据串无效：4", BoxIcon::Warning);

    const std::size_t requestsBefore = service.Lines().size();
    NextReadGives("AS0|CD" + card);
    service.Script(Reply("AS0|CTe"));
    demo.Click(ids::BitBtn7);
    // Both requests must have come in before the silence is timed, or a slow read could pass for a
    // handler that shows nothing.
    ASSERT_TRUE(service.WaitForRequests(requestsBefore + 2, UpperBoundMs(5000)));
    EXPECT_TRUE(demo.NoMessageBoxFor(1500));
}

TEST_F(LockDemoRead, RefusesToDecodeWhatIsNoGuestCard)
{
    std::string blank = GuestCardText();
    // Offset 24 is position 25, so this overwrites the card type and the issue time, positions 25
    // to 32.
    blank.replace(24, 8, "FFFFFFFF");
    for (int button : {ids::BitBtn9, ids::Button2}) {
        NextReadGives("AS0|CD" + blank);
        demo.Click(button);
        ExpectBox(demo, kNotice, L"不是客人卡\n" + Wide(blank), BoxIcon::Warning);
    }
    // Too short to hold a lock number: the decoder's failure code.
    const std::string shortCard = "551501001234567890";
    NextReadGives("AS0|CD" + shortCard);
    demo.Click(ids::BitBtn8);
    ExpectBox(demo, kNotice, L"未知返回值\n10\n" + Wide(shortCard), BoxIcon::Warning);
}

TEST_F(LockDemoRead, ReportsAFailedReadOrAnEmptyEncoder)
{
    demo.SetText(ids::edt_CardData, L"earlier text");
    // Positions 5-6 hold FF instead of 01, which stands for no card on the encoder; the rest is a
    // whole guest card.
    const std::string noCard = "5515FF00" + GuestCardText().substr(8);
    struct Case {
        std::string reply;
        std::wstring caption, text;
        BoxIcon icon;
    } cases[] = {
        {"AS1|CD" + noCard, L"读卡失败（返回值=1）",
         L"请放一张卡在发卡器上面，\n确保 门锁软件 可以正常发卡，然后调试接口\n" + Wide(noCard), BoxIcon::Error},
        {"AS7", kNotice, L"读卡失败\n7", BoxIcon::Error},
        {"AS0|CD" + noCard, kNotice, L"发卡器的感应区无卡\n" + Wide(noCard), BoxIcon::Warning},
    };
    // A fatal failure inside ExpectBox leaves only that function, so the remaining cases still
    // run; the trace names the reply at fault.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        NextReadGives(c.reply);
        demo.Click(ids::Button3);
        ExpectBox(demo, c.caption, c.text, c.icon);
        EXPECT_EQ(demo.Text(ids::edt_CardData), L"earlier text");
        EXPECT_EQ(demo.Text(ids::edt_coID), L"0");
    }
}

TEST_F(LockDemoRead, TakesTheHotelIdentifierFromACard)
{
    // 12 and C123: 18 x 65536 + (0xC123 mod 16384 = 291).
    NextReadGives("AS0|CD" + GuestCardText());
    demo.Click(ids::Button3);
    ASSERT_TRUE(service.WaitForRequests(1, UpperBoundMs(5000)));
    // Success shows no box. The pause also gives the handler time to fill the fields checked next.
    EXPECT_TRUE(demo.NoMessageBoxFor(1500));
    // The remainder by 16384 drops the two highest bits of C123, leaving 0x0123 = 291; 1179648 +
    // 291 = 1179939.
    EXPECT_EQ(demo.Text(ids::edt_coID), L"1179939");
    EXPECT_EQ(demo.Text(ids::edt_CardData), Wide(GuestCardText()));

    std::string blank = GuestCardText();
    blank.replace(24, 8, "FFFFFFFF");
    NextReadGives("AS0|CD" + blank);
    demo.Click(ids::Button3);
    ExpectBox(demo, kNotice, L"此卡是空白卡，请换一张能开门的卡", BoxIcon::Warning);
    // A blank card clears the identifier taken before instead of leaving the old hotel's in place.
    EXPECT_EQ(demo.Text(ids::edt_coID), L"");
}

TEST_F(LockDemoRead, ShowsTheConversionErrorOfAnUnreadableHotelIdentifier)
{
    demo.SetText(ids::edt_coID, L"77");
    std::string bad = GuestCardText();
    // Offset 10 is position 11, the start of the identifier's second part. G is no hexadecimal
    // digit, so the conversion fails.
    bad.replace(10, 4, "G123");
    NextReadGives("AS0|CD" + bad);
    demo.Click(ids::Button3);
    ExpectBox(demo, L"感应卡Demo演示系统", L"'$G123' is not a valid integer value.", BoxIcon::Error);
    // The identifier keeps its old value although the card data is already shown: the handler
    // fills that field before it converts.
    EXPECT_EQ(demo.Text(ids::edt_coID), L"77");
    EXPECT_EQ(demo.Text(ids::edt_CardData), Wide(bad));
    // The window goes on working.
    demo.Click(ids::BitBtn6);
    ExpectBox(demo, kNotice, L"DLL版本号：Velkor-20250108-5555", BoxIcon::Information);
}

TEST_F(LockDemoRead, IgnoresCardButtonsWhileACardCallWaits)
{
    service.Script(Reply("AS0|CD" + GuestCardText(), 1500));
    demo.Click(ids::BitBtn3);
    // Makes sure the read is under way when the four clicks arrive.
    ASSERT_TRUE(service.WaitForRequests(1, UpperBoundMs(5000)));
    for (int button : {ids::BitBtn3, ids::BitBtn5, ids::Button1, ids::BitBtn1}) demo.Click(button);

    ExpectBox(demo, kNotice, L"发卡流水号：60014300\nM1卡的固有ID号：040011223344\n白色框是完整卡数据",
              BoxIcon::Information);
    // Opening the link adds no line to the service's list, so only the missing box shows that
    // Button1 was ignored. The single KI| accounts for the other three.
    EXPECT_TRUE(demo.NoMessageBoxFor(1500));
    EXPECT_EQ(service.Lines(), std::vector<std::string>{"KI|"});
}


TEST_F(LockDemoRead, ClosesOnlyOnceTheWaitingHandlerHasEnded)
{
    service.Script(Reply("AS0|CD" + GuestCardText(), 1500));
    demo.Click(ids::BitBtn3);
    ASSERT_TRUE(service.WaitForRequests(1, UpperBoundMs(5000)));
    demo.Click(ids::cmdExit);

    // The read still reports its card; then the program ends.
    auto box = demo.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"发卡流水号：60014300\nM1卡的固有ID号：040011223344\n白色框是完整卡数据");
    // With the box still open the handler has not ended, so neither may the process, although
    // cmdExit was clicked before.
    EXPECT_FALSE(demo.WaitForExit(0));
    // Only the press is needed here. CloseMessageBox would go on to watch the screen where the box
    // stood, while the demo is already ending.
    PostMessageW(box->window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(demo.WaitForExit(15000));
}

}  // namespace
}  // namespace lockdemo::test
