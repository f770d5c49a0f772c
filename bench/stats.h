// Clocks and summaries of timing samples.
#pragma once

#include <vector>

#include "clock.h"  // lib/platform

namespace zamrel::bench {

// The library's own clock (the tick counter is far too coarse for
// sub-millisecond round trips).
using zamrel::platform::NowMs;

struct Summary {
    double median = 0, p90 = 0, max = 0;
};

// Nearest-rank percentiles; all zero for no samples.
Summary Summarize(std::vector<double> samples);

// CPU time (user + kernel) this process has used so far, in seconds.
double ProcessCpuSeconds();

}  // namespace zamrel::bench
