// What the demo's window tests share: cards as the lock service hands them
// out, message box checks, and a demo whose link is already open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Unit1_ids.h"
#include "demo_process.h"
#include "fake_service.h"
#include "test_util.h"

namespace lockdemo::test {

using zamrel::test::FakeLockService;
using zamrel::test::NoReply;
using zamrel::test::Reply;
using zamrel::test::UpperBoundMs;

// A guest card of an M1 chip, 88 characters, piece by piece (positions from 1).
inline std::string GuestCardText(const std::string &prefix = "5515")
{
    return prefix +          // 1-4
           "01" "00"         // 5-6 a card lies on the encoder; 7-8
           "12" "C123" "00"  // 9-10, 11-14 hotel identifier parts; 15-16
           "0A0201" "00"     // 17-22 lock number 01020A, reversed; 23-24
           "6" "0"           // 25 guest card; 26
           "014300"          // 27-32 issued 2025-01-08 12:00
           "F67B9E"          // 33-38 check-out 2024-06-15 14:30
           + std::string(38, '0') +  // 39-76
           "040011223344";   // 77-88 M1 mark and chip identifier
}

// Checks the demo's next message box, then closes it.
inline void ExpectBox(DemoProcess &demo, const std::wstring &caption, const std::wstring &text, BoxIcon icon,
                      int timeoutMs = 10000)
{
    auto box = demo.WaitForMessageBox(timeoutMs);
    ASSERT_TRUE(box.has_value()) << "no message box within " << timeoutMs << " ms";
    EXPECT_EQ(box->caption, caption);
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->icon, icon);
    EXPECT_TRUE(demo.CloseMessageBox(*box));
}

inline std::wstring Wide(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The lock service is up and the operator has opened the link.
class LinkedDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Listening());
        ASSERT_TRUE(demo.Started()) << demo.StartReport();
        demo.Click(ids::Button1);
        ExpectBox(demo, L"提示", L"打开USB成功", BoxIcon::Information);
    }

    // The card that the next ReadCard request receives.
    void NextReadGives(const std::string &reply) { service.Script(Reply(reply)); }

    FakeLockService service;
    DemoProcess demo;
};

}  // namespace lockdemo::test
