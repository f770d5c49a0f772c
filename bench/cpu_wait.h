// CPU used while a wait gets no reply: this process's own time, and, when
// bench/run.sh drives the benchmark, the time of the wineserver, which does
// the work of every message peek and wait of a program under Wine.
#pragma once

#include <functional>

namespace zamrel::bench {

struct CpuUse {
    double wallS = 0;
    double processS = 0;
    bool hasServer = false;
    double serverS = 0;
    double resolutionS = 0;  // one step of the counters read
    double TotalS() const { return processS + (hasServer ? serverS : 0); }
    double Share() const { return wallS > 0 ? TotalS() / wallS : 0; }
};

// With `askWrapper`, each end of the phase prints a line "@@sample" and reads
// back "<wineserver time> <process time> <units per second>" from standard
// input (see bench/run.sh); anything else there leaves the wineserver
// unmeasured and the process measured by GetProcessTimes.
CpuUse MeasureCpu(bool askWrapper, const std::function<void()> &wait);

}  // namespace zamrel::bench
