// The library's shared values and the waits every export uses.
#pragma once

#include <string>

#include "core/protocol.h"
#include "f_stocket.h"

namespace zamrel {

// The data module every request is sent on; null until the first opening.
// Modules are never released: one that is replaced keeps its connection, and
// a reply arriving on it still lands in the shared slots.
extern TForm_stocket *LinkModule;
// ConnectToServer opened the link and CloseUSB has not cleared it since.
extern bool LinkOpen;
// The fields of the last reply, whichever module it came on.
extern ReplySlots Replies;

// File-fetch progress. Nothing in this version receives the file server's
// answers, so only GetGGFile itself sets them.
extern int FetchStatus;
extern std::string FetchFileName;
extern int FetchStarted;
extern int FetchPhase;

// Makes a new data module the link. Every module made stays alive, and is
// remembered so that stray data on any of them can be dropped.
TForm_stocket *NewLinkModule();

// Drops what has arrived on every module's socket, read or not.
void DropReceivedOnAllModules();

// Dispatches the calling thread's messages for `ms` milliseconds; 0 returns
// at once without dispatching.
void PumpWait(unsigned ms);

}  // namespace zamrel
