/*
 * Turns the collected samples and CPU readings into printed tables and judges the library against
 * the limits in report.h. Each function works out its figures again from the raw cases through
 * Summarize, so none depends on another having run first. PrintTargets reduces the cases to the
 * worst one for each limit and lets Verdict print a line and count the failures.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "stats.h"

namespace zamrel::bench {

namespace {

std::string CaseName(const LatencyCase &c) { return c.call + " at " + std::to_string(c.delayMs) + " ms"; }

void PrintCpuRow(const char *name, const CpuUse &use)
{
    // Needs a wall time above zero, as this divides by it directly, unlike Share().
    std::printf("%-34s %6.2f %9.2f %%", name, use.wallS, 100 * use.processS / use.wallS);
    if (use.hasServer) {
        std::printf(" %9.2f %% %9.2f %%\n", 100 * use.serverS / use.wallS, 100 * use.Share());
    } else {
        // The dash is padded to 11 characters, the width of "%9.2f %%", to keep the total column
        // in line.
        std::printf(" %11s %9.2f %%\n", "-", 100 * use.Share());
    }
}

int Verdict(bool pass, const char *target, const std::string &detail)
{
    std::printf("  %s  %-58s %s\n", pass ? "PASS" : "FAIL", target, detail.c_str());
    return pass ? 0 : 1;
}

// The format must be a literal for one or two doubles; b may go unused, as printf functions ignore
// surplus arguments. Text beyond 159 characters is cut off.
std::string Format(const char *format, double a, double b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

void PrintLatencyTable(const std::vector<LatencyCase> &cases)
{
    std::printf("%-10s %5s | %-22s| %-22s| %-22s| %-24s| %s\n", "", "", "floor (blocking recv)",
                "library (Zamrel.dll)", "reference (busy poll)", "added to the floor", "ratios of medians");
    std::printf("%-10s %5s |", "call", "delay");
    for (int i = 0; i < 3; ++i) std::printf(" %6s %6s %7s |", "median", "p90", "max");
    std::printf(" %7s %7s %7s | %9s %9s\n", "lib med", "lib p90", "ref med", "lib/floor", "ref/lib");
    for (const LatencyCase &c : cases) {
        Summary f = Summarize(c.floor), l = Summarize(c.library), r = Summarize(c.reference);
        std::printf("%-10s %2d ms |", c.call.c_str(), c.delayMs);
        for (const Summary &s : {f, l, r}) std::printf(" %6.2f %6.2f %7.2f |", s.median, s.p90, s.max);
        // The differences show what a client adds to the floor, while the last two columns are
        // ratios: medians of 0.20, 0.30 and 12 ms give +0.10, +11.80, 1.50x and 40.0x.
        std::printf(" %+7.2f %+7.2f %+7.2f | %8.2fx %8.1fx\n", l.median - f.median, l.p90 - f.p90,
                    r.median - f.median, l.median / f.median, r.median / l.median);
    }
}

void PrintCpuTable(const CpuPhases &phases)
{
    std::printf("%-34s %6s %11s %11s %11s\n", "wait", "wall s", "process", "wineserver", "total");
    PrintCpuRow("idle: Sleep, as a baseline", phases.idle);
    PrintCpuRow("library: ReadCard, no reply", phases.library);
    PrintCpuRow("reference: 10 ms passes, no reply", phases.reference);
}

int PrintTargets(const std::vector<LatencyCase> &cases, const CpuPhases &phases)
{
    // The start values lie beyond any real measurement, so the first case replaces them. The
    // caller must pass at least one case at 0 ms, or leastSpeedup stays at its start value.
    double worstMedian = -1e9, worstP90 = -1e9, leastSpeedup = 1e9;
    std::string worstMedianCase, worstP90Case, leastSpeedupCase;
    for (const LatencyCase &c : cases) {
        Summary f = Summarize(c.floor), l = Summarize(c.library), r = Summarize(c.reference);
        if (l.median - f.median > worstMedian) {
            worstMedian = l.median - f.median;
            worstMedianCase = CaseName(c);
        }
        if (l.p90 - f.p90 > worstP90) {
            worstP90 = l.p90 - f.p90;
            worstP90Case = CaseName(c);
        }
        // Only cases without a delay count, because a delay is part of both medians and pulls the
        // ratio towards 1: 10 ms against 0.4 is 25x, but 40 against 37.4 is about 1.07x.
        if (c.delayMs == 0 && r.median / l.median < leastSpeedup) {
            leastSpeedup = r.median / l.median;
            leastSpeedupCase = CaseName(c);
        }
    }

    // Shares of a core, since the two waits need not last equally long. A
    // library wait too light for the counters to see is counted as one step
    // of them, so the ratio printed is then a lower bound.
    const CpuUse &lib = phases.library, &ref = phases.reference;
    const bool libBelowResolution = lib.TotalS() < lib.resolutionS;
    // With no CPU seen for the library, a resolution of 0.02 s and a wait of 2 s, its share counts
    // as 1 %; a reference at 100 % then gives "at least 100x". The floor of one step also keeps
    // the divisor above zero.
    const double cpuRatio = ref.Share() / (std::max(lib.TotalS(), lib.resolutionS) / lib.wallS);
    const char *counted = lib.hasServer ? "process + wineserver" : "process only, wineserver not sampled";

    // The caller works out the targets met as 5 minus this count, so adding or removing a Verdict
    // means changing that number too. The limits are also written out in the texts below and must
    // be kept in step with the constants.
    int failed = 0;
    failed += Verdict(worstMedian <= kMaxAddedMedianMs, "library adds <= 0.5 ms to the floor (median)",
                      Format("largest %+.2f ms, ", worstMedian) + worstMedianCase);
    failed += Verdict(worstP90 <= kMaxAddedP90Ms, "library adds <= 1.5 ms to the floor (p90)",
                      Format("largest %+.2f ms, ", worstP90) + worstP90Case);
    failed += Verdict(leastSpeedup >= kMinSpeedupAtZeroDelay, "library >= 10x faster than the reference at 0 ms",
                      Format("least %.1fx, ", leastSpeedup) + leastSpeedupCase);
    // This takes the measured share as it is, without raising it to one step, so it can print 0.00
    // % while the ratio below is marked "at least".
    failed += Verdict(lib.Share() <= kMaxWaitShare, "library uses <= 1 % of a core while waiting",
                      Format("%.2f %%, ", 100 * lib.Share()) + counted);
    failed += Verdict(cpuRatio >= kMinCpuRatio, "library uses >= 50x less CPU than the reference",
                      Format(libBelowResolution ? "at least %.0fx, " : "%.0fx, ", cpuRatio) + counted);
    return failed;
}

}  // namespace zamrel::bench
