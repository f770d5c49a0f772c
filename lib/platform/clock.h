// The clock that the library's waits, and the benchmark that measures them,
// read.
#pragma once

namespace zamrel::platform {

// Milliseconds from a fixed start, at sub-millisecond resolution. (The tick
// counter is too coarse: under Wine it moves in ~16 ms steps while a thread
// sleeps, which would stretch every short wait.)
double NowMs();

}  // namespace zamrel::platform
