// The names of the card type codes, shared by the simulator (its "CT" answer)
// and the command-line tool (what it prints): in English, and as a lock
// service in the field answers them, in Chinese in code page 936 (the names
// the demo shows).
#pragma once

#include <string_view>

#include "core/card_data.h"

namespace zamrel_tools {

// The name of a card type code (a hexadecimal digit, either case), or null
// when the character is not one.
inline const char *CardTypeName(char code)
{
    static const char *const kNames[16] = {
        "authorisation card", "record card",     "room number setting card",
        "time setting card",  "restriction card", "group number setting card",
        "guest card",         "check-out card",  "group control card",
        "unknown card",       "emergency card",  "master card",
        "building card",      "floor card",      "unknown card",
        "blank card",
    };
    unsigned digit;
    if (!zamrel::ReadHexPiece(std::string_view(&code, 1), digit)) return nullptr;
    return kNames[digit];
}

// The same names in Chinese, as code page 936 bytes, or null.
inline const char *CardTypeNameCp936(char code)
{
    static const char *const kNames[16] = {
        "\xCA\xDA\xC8\xA8\xBF\xA8",                                  // 授权卡
        "\xBC\xC7\xC2\xBC\xBF\xA8",                                  // 记录卡
        "\xB7\xBF\xBA\xC5\xC9\xE8\xD6\xC3\xBF\xA8",                  // 房号设置卡
        "\xCA\xB1\xBC\xE4\xC9\xE8\xD6\xC3\xBF\xA8",                  // 时间设置卡
        "\xCF\xDE\xD6\xC6\xBF\xA8[\xB9\xD2\xCA\xA7\xBF\xA8]",          // 限制卡[挂失卡]
        "\xD7\xE9\xBA\xC5\xC9\xE8\xD6\xC3\xBF\xA8",                  // 组号设置卡
        "\xBF\xCD\xC8\xCB\xBF\xA8",                                  // 客人卡
        "\xCD\xCB\xB7\xBF\xBF\xA8",                                  // 退房卡
        "\xD7\xE9\xBF\xD8\xBF\xA8",                                  // 组控卡
        "\xCE\xB4\xD6\xAA\xBF\xA8[\xCE\xDE\xB4\xCB\xC0\xE0\xD0\xCD]",  // 未知卡[无此类型]
        "\xD3\xA6\xBC\xB1\xBF\xA8",                                  // 应急卡
        "\xD7\xDC\xBF\xD8\xBF\xA8",                                  // 总控卡
        "\xC2\xA5\xB6\xB0\xBF\xA8",                                  // 楼栋卡
        "\xC2\xA5\xB2\xE3\xBF\xA8",                                  // 楼层卡
        "\xCE\xB4\xD6\xAA\xBF\xA8[\xCE\xDE\xB4\xCB\xC0\xE0\xD0\xCD]",  // 未知卡[无此类型]
        "\xBF\xD5\xB0\xD7\xBF\xA8",                                  // 空白卡
    };
    unsigned digit;
    if (!zamrel::ReadHexPiece(std::string_view(&code, 1), digit)) return nullptr;
    return kNames[digit];
}

}  // namespace zamrel_tools
