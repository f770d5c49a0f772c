/*
 * Turns a batch of timing samples into median, 90th percentile and maximum, and reads how much
 * processor time the process has used.
 */
#include "stats.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace zamrel::bench {

Summary Summarize(std::vector<double> samples)
{
    Summary s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    auto rank = [&](double p) {
        // Ranks count from 1: five samples give ceil(2.5) = 3 for the median, hence index 2.
        // Raising rank 0 to 1 keeps the subtraction from wrapping.
        size_t r = static_cast<size_t>(std::ceil(p * static_cast<double>(samples.size())));
        return samples[std::max<size_t>(r, 1) - 1];
    };
    s.median = rank(0.5);
    s.p90 = rank(0.9);
    s.max = samples.back();
    return s;
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME &t) {
        ULARGE_INTEGER v;
        v.LowPart = t.dwLowDateTime;
        v.HighPart = t.dwHighDateTime;
        return static_cast<double>(v.QuadPart) / 1e7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace zamrel::bench
