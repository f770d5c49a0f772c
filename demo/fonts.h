// Fonts of the layout table, made for a given dpi.
#pragma once

#include <windows.h>

#include "Unit1_layout.h"

// Asks for the face in the GB2312 character set. Where the face is not
// installed in that set, the face in any set; where it is not installed at
// all, whatever font the system has for GB2312, so the Chinese text shows.
HFONT CreateLayoutFont(const lockdemo::LayoutFont &wanted, UINT dpi);
