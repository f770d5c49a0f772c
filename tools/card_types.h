// The names of the card type codes, shared by the simulator (its "CT" answer)
// and the command-line tool (what it prints).
#pragma once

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
    int digit;
    if (code >= '0' && code <= '9') digit = code - '0';
    else if (code >= 'A' && code <= 'F') digit = code - 'A' + 10;
    else if (code >= 'a' && code <= 'f') digit = code - 'a' + 10;
    else return nullptr;
    return kNames[digit];
}

}  // namespace zamrel_tools
