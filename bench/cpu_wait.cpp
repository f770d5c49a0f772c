#include "cpu_wait.h"

#include <cstdio>

#include "stats.h"

namespace zamrel::bench {

namespace {

struct ServerSample {
    bool valid = false;
    double seconds = 0;
    double tickS = 0;
};

ServerSample AskWrapper()
{
    ServerSample sample;
    std::printf("@@sample\n");
    std::fflush(stdout);
    char line[128];
    long long ticks = 0, perSecond = 0;
    if (!std::fgets(line, sizeof line, stdin)) return sample;
    if (std::sscanf(line, "%lld %lld", &ticks, &perSecond) != 2 || perSecond <= 0) return sample;
    sample.valid = true;
    sample.tickS = 1.0 / static_cast<double>(perSecond);
    sample.seconds = static_cast<double>(ticks) * sample.tickS;
    return sample;
}

// Under Wine the process's times come from the host's times(): 1/100 s steps.
// Windows counts in steps of its clock interrupt, about 1/64 s.
constexpr double kProcessTickS = 1.0 / 64;

}  // namespace

CpuUse MeasureCpu(bool askWrapper, const std::function<void()> &wait)
{
    ServerSample server0 = askWrapper ? AskWrapper() : ServerSample{};
    double cpu0 = ProcessCpuSeconds();
    double wall0 = NowMs();
    wait();
    double wall1 = NowMs();
    double cpu1 = ProcessCpuSeconds();
    ServerSample server1 = askWrapper ? AskWrapper() : ServerSample{};

    CpuUse use;
    use.wallS = (wall1 - wall0) / 1000.0;
    use.processS = cpu1 - cpu0;
    use.resolutionS = kProcessTickS;
    if (server0.valid && server1.valid) {
        use.hasServer = true;
        use.serverS = server1.seconds - server0.seconds;
        use.resolutionS += server1.tickS;
    }
    return use;
}

}  // namespace zamrel::bench
