// Numbers typed into the demo's edits, and the card time text.
#include "edit_numbers.h"

#include <gtest/gtest.h>

namespace lockdemo {
namespace {

TEST(NumberFromEdit, ReadsDecimalAndHexadecimalTextOrGivesZero)
{
    // Accepted are leading spaces, one sign, then decimal digits, or hexadecimal ones after $, x
    // or 0x in either case. Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal
    // 2147483648 is already too large.
    const struct {
        const wchar_t *text;
        int value;
    } cases[] = {
        {L"12", 12},         {L" 12", 12},        {L"  -7", -7},        {L"+5", 5},
        {L"$10", 16},        {L"x1f", 31},        {L"X1F", 31},         {L"0x10", 16},
        {L"0X10", 16},       {L"-$10", -16},      {L"$FFFFFFFF", -1},   {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        // Not wholly a number: 0.
        {L"", 0},            {L"12a", 0},         {L"12 ", 0},          {L"abc", 0},
        {L"$", 0},           {L"0x", 0},          {L"-", 0},            {L"$1G", 0},
        {L"2147483648", 0},  {L"-2147483649", 0}, {L"$100000000", 0},   {L"1.5", 0},
        {L"\t12", 0},        {L"--1", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(NumberFromEdit(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(GuestGenerationFromEdit, KeepsTheSignOfTheRemainder)
{
    // The value is the remainder by 256, rounded towards zero: 300 - 256 = 44, and -257 leaves -1,
    // not 255. $101 is 257, hence 1.
    const struct {
        const wchar_t *text;
        int value;
    } cases[] = {{L"1", 1}, {L"255", 255}, {L"256", 0}, {L"257", 1}, {L"300", 44},
                 {L"-1", -1}, {L"-257", -1}, {L"", 0}, {L"abc", 0}, {L"$101", 1}};
    for (const auto &c : cases) EXPECT_EQ(GuestGenerationFromEdit(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(CardTimeText, GivesTwoDigitsEachWithoutSeconds)
{
    // Year, month, day, hour and minute in that order; 2003 gives 03, and minute 5 gives 05.
    EXPECT_EQ(CardTimeText({2025, 1, 9, 12, 34}), "2501091234");
    EXPECT_EQ(CardTimeText({2003, 12, 31, 0, 5}), "0312310005");
    EXPECT_EQ(CardTimeText({2049, 7, 1, 23, 59}), "4907012359");
}

}  // namespace
}  // namespace lockdemo
