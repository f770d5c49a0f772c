#include "message_pump.h"

#include <windows.h>

#include "clock.h"

namespace zamrel::platform {

bool PumpUntil(unsigned ms, DonePredicate done, void *context)
{
    if (ms == 0) return false;
    const double deadline = NowMs() + ms;
    bool quit = false;
    WPARAM quitCode = 0;
    bool finished = false;

    for (;;) {
        MSG msg;
        while (!finished && NowMs() < deadline && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            finished = done && done(context);
        }
        if (!finished && done) finished = done(context);
        double remaining = deadline - NowMs();
        if (finished || remaining <= 0) break;
        // Sleep until a message arrives or the time is up; round up so the
        // last wake-up does not come a fraction of a millisecond early.
        DWORD timeout = static_cast<DWORD>(remaining) + 1;
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    return finished;
}

}  // namespace zamrel::platform
