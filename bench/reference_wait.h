// The reference design of a card call's wait, kept here as the baseline the
// library is measured against (the library must not wait this way): the
// socket reports to a window through WSAAsyncSelect, and the caller waits in
// passes of 10 ms; each pass spins on PeekMessage/DispatchMessage and the
// tick counter without ever sleeping, and only after a whole pass is the
// reply looked for.
#pragma once

#include <winsock2.h>

#include <string>

namespace zamrel::bench {

class PollingClient {
public:
    PollingClient() = default;
    ~PollingClient();
    PollingClient(const PollingClient &) = delete;
    PollingClient &operator=(const PollingClient &) = delete;

    // Connects (blocking, outside any measurement), then hands the socket's
    // notifications to a window of the calling thread.
    bool Connect(unsigned short port);

    // Sends the request and waits up to `passes` passes for the reply; true
    // when a reply came. Call on the thread that connected.
    bool Exchange(const std::string &request, unsigned passes, std::string &reply);

    // Called by the window procedure only.
    void OnNotification(WPARAM socket, LPARAM event);

private:
    SOCKET socket_ = INVALID_SOCKET;
    HWND window_ = nullptr;
    std::string received_;
};

}  // namespace zamrel::bench
