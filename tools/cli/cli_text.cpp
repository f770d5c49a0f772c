/*
 * Maps a library result to an exit status and to a short description, with no state and no library
 * calls.
 */
#include "cli_text.h"

#include "zamrel.h"

namespace zamrel_cli {

int ExitStatusFor(int result)
{
    if (result == 0) return 0;
    // Both bounds are inclusive: 99 stays 99, while 100, 256 and -1 all give 100.
    return result >= 1 && result <= 99 ? result : kExitOutOfRange;
}

std::string DescribeResult(int result)
{
    switch (result) {
    case ZAMREL_OK: return "success";
    case ZAMREL_NO_REPLY: return "no reply from the lock service in time, or one without a status";
    case ZAMREL_FAILED: return "failure inside the library";
    case ZAMREL_UNSUPPORTED: return "not supported by the library";
    default: return "a status of the lock service";
    }
}

}  // namespace zamrel_cli
