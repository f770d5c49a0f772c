// The local decoders through the DLL: they need no lock service.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "test_util.h"
#include "zamrel_dll.h"

namespace zamrel::test {
namespace {

// Lock number 01020A at 17-22, check-out 25-01-08 12:00 at 33-38.
constexpr char kGuestCard[] = "5515010012C12300" "0A0201" "00" "60" "ECFDFB" "014300";

void ExpectDecoders(const ZamrelDll &dll)
{
    char lockNo[7] = {};
    EXPECT_EQ(dll.GetGuestLockNoByCardDataStr(0, kGuestCard, lockNo), 0);
    EXPECT_STREQ(lockNo, "01020A");
    char eTime[11] = {};
    EXPECT_EQ(dll.GetGuestETimeByCardDataStr(12345, kGuestCard, eTime), 0);
    EXPECT_STREQ(eTime, "2501081200");

    // Failures leave the buffer alone; null pointers are failures too.
    Sentinel untouched;
    EXPECT_EQ(dll.GetGuestLockNoByCardDataStr(0, "5515010012C12300" "0A02", untouched.data()), 10);
    EXPECT_EQ(dll.GetGuestETimeByCardDataStr(0, "5515010012C12300" "0A0201" "00" "60" "ECFDFB" "01430G",
                                             untouched.data()),
              10);
    EXPECT_EQ(dll.GetGuestLockNoByCardDataStr(0, nullptr, untouched.data()), 10);
    EXPECT_TRUE(untouched.Untouched());
    EXPECT_EQ(dll.GetGuestLockNoByCardDataStr(0, kGuestCard, nullptr), 10);
    EXPECT_EQ(dll.GetGuestETimeByCardDataStr(0, kGuestCard, nullptr), 10);

    // A null card counts as the empty text: too short for a time, so empty.
    Sentinel empty;
    EXPECT_EQ(dll.GetGuestETimeByCardDataStr(0, nullptr, empty.data()), 0);
    EXPECT_EQ(empty.FirstWrittenFrom(1), 8192u);
    EXPECT_EQ(empty.data()[0], '\0');
}

TEST(DecodersThroughDll, WithoutAnyLink)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    ExpectDecoders(dll);
}

TEST(DecodersThroughDll, WithAnOpenLinkNothingIsSent)
{
    ZamrelDll dll = LoadFreshZamrel();
    ASSERT_TRUE(dll.module);
    FakeLockService service;
    ASSERT_EQ(dll.initializeUSB(1), 0);
    ExpectDecoders(dll);
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace zamrel::test
