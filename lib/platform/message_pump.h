// Waiting on a thread that must keep its window messages flowing.
#pragma once

namespace zamrel::platform {

// The library's one wait. Dispatches the calling thread's messages until `ms`
// milliseconds have passed or `done` (checked after every dispatched message,
// and before each sleep) returns true; without `done` it waits the whole time.
// Between messages the thread sleeps in the kernel instead of polling. Returns
// whether `done` ended the wait. `ms` of 0 returns at once without
// dispatching. A WM_QUIT taken from the queue is posted again before
// returning.
using DonePredicate = bool (*)(void *context);
bool PumpUntil(unsigned ms, DonePredicate done = nullptr, void *context = nullptr);

}  // namespace zamrel::platform
