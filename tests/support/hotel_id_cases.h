// Card texts and the hotel identifier each holds, for every reader of it:
// the library's core and the demo read it alike.
#pragma once

struct HotelIdCase {
    const char *card;
    bool ok;
    unsigned long id;      // when ok
    const char *badPiece;  // when not ok: the part named as bad
};

inline const HotelIdCase kHotelIdCases[] = {
    {"551501001203C1", true, 18 * 65536 + 0x3C1, ""},   // a low part below 16384
    {"5515010012C123", true, 18 * 65536 + 291, ""},     // 0x12 x 65536 + 0xC123 mod 16384
    {"5515010012C", true, 18 * 65536 + 12, ""},         // a part cut short is read as far as it goes
    {"5515010012G123", false, 0, "G123"},               // low part not hexadecimal
    {"55150100ZZC123", false, 0, "ZZ"},                 // high part not hexadecimal
    {"5515010012", false, 0, ""},                       // low part missing
    {"55150100G", false, 0, ""},                        // both bad: the low part is named
};
