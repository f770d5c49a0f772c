// Loads a fresh copy of Zamrel.dll, with its own link and reply slots, and
// binds every export by name. A test that needs the library as a newly
// started program would see it ("no link yet", "first opening") takes one.
#pragma once

#include <windows.h>

#include <string>

#include "zamrel.h"

namespace zamrel::test {

struct ZamrelDll {
    HMODULE module = nullptr;
#define ZAMREL_EXPORT(name) decltype(&::name) name = nullptr;
#include "zamrel_exports.inc"
#undef ZAMREL_EXPORT
};

// Copies bin/Zamrel.dll (beside the test program) to a new file name in the
// temporary folder and loads it; copies are never unloaded, since their
// sockets may still get messages. module is null when the copy or a name could
// not be bound. The first call starts a cleaner, which deletes the program's
// copies once it has ended, however it ended, and sweeps away the copies of
// programs that ended without theirs being deleted (SweepStaleCopies).
ZamrelDll LoadFreshZamrel();

// A copy's file name: the process id and start time (a FILETIME) of the
// program that made it, and its number there.
std::wstring CopyName(DWORD pid, unsigned long long start, int number);

// Whether name is exactly one that CopyName gives; if so, its process.
bool ParseCopyName(const std::wstring &name, DWORD &pid, unsigned long long &start);

// Deletes the copies in folder (ending in a separator) made by programs that
// have ended; others' files and a running program's copies stay. Returns how
// many it deleted.
int SweepStaleCopies(const std::wstring &folder);

}  // namespace zamrel::test
