// Waiting on a thread that must keep its window messages flowing.
#pragma once

namespace zamrel::platform {

// Dispatches the calling thread's messages until `ms` milliseconds have passed
// or `done` (checked after every dispatched message) returns true. Between
// messages the thread sleeps in the kernel instead of polling. Returns whether
// `done` ended the wait. `ms` of 0 returns at once without dispatching. A
// WM_QUIT taken from the queue is posted again before returning.
using DonePredicate = bool (*)(void *context);
bool PumpUntil(unsigned ms, DonePredicate done, void *context);

}  // namespace zamrel::platform
