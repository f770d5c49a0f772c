// The names of the card type codes, shared by the simulator (its "CT" answer)
// and the command-line tool (what it prints).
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

}  // namespace zamrel_tools
