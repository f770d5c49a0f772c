// Loads a fresh copy of Zamrel.dll, with its own link and reply slots, and
// binds every export by name. A test that needs the library as a newly
// started program would see it ("no link yet", "first opening") takes one.
#pragma once

#include <windows.h>

#include "zamrel.h"

namespace zamrel::test {

struct ZamrelDll {
    HMODULE module = nullptr;
#define ZAMREL_EXPORT(name) decltype(&::name) name = nullptr;
#include "zamrel_exports.inc"
#undef ZAMREL_EXPORT
};

// Copies bin/Zamrel.dll (beside the test program) to a new file name and loads
// it; copies are never unloaded, since their sockets may still get messages.
// module is null when the copy or a name could not be bound.
ZamrelDll LoadFreshZamrel();

}  // namespace zamrel::test
