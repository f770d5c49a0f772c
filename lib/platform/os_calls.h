// The operating-system calls the socket layer makes, behind one table so
// that tests can put failing or slow stand-ins in their place. The table
// holds the real functions unless a test changes it.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace zamrel::platform {

struct OsCalls {
    decltype(&::socket) socket;
    decltype(&::connect) connect;
    decltype(&::send) send;
    decltype(&::recv) recv;
    decltype(&::WSAAsyncSelect) WSAAsyncSelect;
    decltype(&::CreateWindowExW) CreateWindowExW;
    decltype(&::getaddrinfo) getaddrinfo;
    // Which thread the socket layer takes the caller for.
    decltype(&::GetCurrentThreadId) GetCurrentThreadId;
};

// The real functions.
const OsCalls &RealOsCalls();

// The calls in use. Change them only while no socket is active.
OsCalls &Os();

}  // namespace zamrel::platform
