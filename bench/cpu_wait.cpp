/*
 * Finds what one call of wait() costs by reading the CPU and wall clocks on both sides of it and
 * subtracting. The counters come from the wrapper on standard input when it answers at both ends.
 * If either sample is missing, the process's own CPU time, which is read in any case, is used
 * instead.
 */
#include "cpu_wait.h"

#include <cstdio>

#include "stats.h"

namespace zamrel::bench {

namespace {

struct WrapperSample {
    bool valid = false;
    double serverS = 0, processS = 0;
    double stepS = 0;  // one unit of the counts
};

WrapperSample AskWrapper()
{
    WrapperSample sample;
    std::printf("@@sample\n");
    // Without the flush the request could stay in a buffered stdout while fgets blocks waiting for
    // its answer.
    std::fflush(stdout);
    char line[128];
    long long server = 0, process = 0, perSecond = 0;
    if (!std::fgets(line, sizeof line, stdin)) return sample;
    if (std::sscanf(line, "%lld %lld %lld", &server, &process, &perSecond) != 3 || perSecond <= 0) return sample;
    sample.valid = true;
    sample.stepS = 1.0 / static_cast<double>(perSecond);
    sample.serverS = static_cast<double>(server) * sample.stepS;
    sample.processS = static_cast<double>(process) * sample.stepS;
    return sample;
}

// GetProcessTimes counts in steps: 1/100 s under Wine (the host's times()),
// about 1/64 s on Windows. The larger one bounds both.
constexpr double kProcessTimesStepS = 1.0 / 64;

}  // namespace

CpuUse MeasureCpu(bool askWrapper, const std::function<void()> &wait)
{
    // The wrapper is asked outermost, so the time it takes to answer stays out of wallS.
    WrapperSample before = askWrapper ? AskWrapper() : WrapperSample{};
    double cpu0 = ProcessCpuSeconds();
    double wall0 = NowMs();
    wait();
    double wall1 = NowMs();
    double cpu1 = ProcessCpuSeconds();
    WrapperSample after = askWrapper ? AskWrapper() : WrapperSample{};

    CpuUse use;
    use.wallS = (wall1 - wall0) / 1000.0;
    if (before.valid && after.valid) {
        use.hasServer = true;
        use.serverS = after.serverS - before.serverS;
        use.processS = after.processS - before.processS;
        // The process and server differences can each be off by about one step, and TotalS() adds
        // them: at 100 units per second this is 0.02 s.
        use.resolutionS = 2 * after.stepS;
    } else {
        use.processS = cpu1 - cpu0;
        use.resolutionS = kProcessTimesStepS;
    }
    return use;
}

}  // namespace zamrel::bench
