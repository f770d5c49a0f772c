/*
 * Turns performance-counter ticks into fractional milliseconds.
 */
#include "clock.h"

#include <windows.h>

namespace zamrel::platform {

double NowMs()
{
    // The frequency is fixed while the system runs, so one query serves every call.
    static const double ticksPerMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}

}  // namespace zamrel::platform
