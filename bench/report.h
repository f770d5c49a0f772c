// The benchmark's tables and its verdict on each target.
#pragma once

#include <vector>

#include "cpu_wait.h"
#include "latency.h"

namespace zamrel::bench {

// What the library must do, as ratios and differences within one run.
constexpr double kMaxAddedMedianMs = 0.5;  // library median - floor median
constexpr double kMaxAddedP90Ms = 1.5;     // library p90 - floor p90
constexpr double kMinSpeedupAtZeroDelay = 10;  // reference median / library median
constexpr double kMaxWaitShare = 0.01;     // of one core, while waiting
constexpr double kMinCpuRatio = 50;        // reference CPU / library CPU

void PrintLatencyTable(const std::vector<LatencyCase> &cases);

struct CpuPhases {
    CpuUse idle, library, reference;
};
void PrintCpuTable(const CpuPhases &phases);

// Prints PASS or FAIL per target; returns how many failed.
int PrintTargets(const std::vector<LatencyCase> &cases, const CpuPhases &phases);

}  // namespace zamrel::bench
