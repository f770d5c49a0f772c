// Clocks and summaries of timing samples.
#pragma once

#include <vector>

namespace zamrel::bench {

// Milliseconds from a fixed start, from the performance counter (the tick
// counter is far too coarse for sub-millisecond round trips).
double NowMs();

struct Summary {
    double median = 0, p90 = 0, max = 0;
};

// Nearest-rank percentiles; all zero for no samples.
Summary Summarize(std::vector<double> samples);

// CPU time (user + kernel) this process has used so far, in seconds.
double ProcessCpuSeconds();

}  // namespace zamrel::bench
