// The library's shared values: the link, the reply slots, the fetch progress.
#pragma once

#include <string>

#include "core/protocol.h"
#include "f_stocket.h"

namespace zamrel {

// The data module every request is sent on; null until the first opening
// (ConnectToServer, initializeUSB or GetGGFile).
// Modules are never released: one that is replaced keeps its connection, and
// a reply arriving on it still lands in the shared slots.
extern TForm_stocket *LinkModule;
// ConnectToServer opened the link and CloseUSB has not cleared it since.
extern bool LinkOpen;
// The fields of the last reply, whichever module it came on.
extern ReplySlots Replies;

// File-fetch progress. Nothing in this version receives the file server's
// answers, so these only ever hold the values they are reset to: by GetGGFile,
// and FetchStarted also by a first opening of the link (ConnectToServer).
extern int FetchStatus;
extern std::string FetchFileName;
extern int FetchStarted;
extern int FetchPhase;

// Makes a new data module the link. Every module made stays alive, and is
// remembered so that stray data on any of them can be dropped.
TForm_stocket *NewLinkModule();

// Drops what has arrived on every module's socket, read or not.
void DropReceivedOnAllModules();

}  // namespace zamrel
