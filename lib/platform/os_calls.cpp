/*
 * Holds two function tables, each built on first use.
 */
#include "os_calls.h"

namespace zamrel::platform {

const OsCalls &RealOsCalls()
{
    static const OsCalls real{::socket, ::connect, ::send, ::recv, ::WSAAsyncSelect, ::CreateWindowExW, ::getaddrinfo,
                                ::GetCurrentThreadId};
    return real;
}

OsCalls &Os()
{
    // A copy, so replaced entries can be restored from the real table.
    static OsCalls inUse = RealOsCalls();
    return inUse;
}

}  // namespace zamrel::platform
