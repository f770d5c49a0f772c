/*
 * Runs an accept loop on its own thread for one loopback port. Start tries to bind and listen
 * through ListenWhenFree and then launches AcceptLoop, which passes each accepted socket to the
 * stored callback. Stop takes the listening socket under the mutex and closes it, so accept()
 * fails, the loop returns and the thread can be joined.
 */
#include "loopback_listener.h"

#include <utility>

namespace zamrel::support {

bool ListenWhenFree(const std::function<bool()> &listen)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (listen()) return true;
        Sleep(100);
    }
    return false;
}

bool LoopbackListener::Start(unsigned short port, OnAccept onAccept)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ListenWhenFree([&] {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return false;
        if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
            closesocket(s);
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = s;
        onAccept_ = std::move(onAccept);
        // The callback is stored before the thread exists, so AcceptLoop can read it without the
        // mutex. Assigning to a thread still joinable ends the program, so a second Start needs a
        // Stop first.
        acceptor_ = std::thread(&LoopbackListener::AcceptLoop, this, s);
        return true;
    });
}

bool LoopbackListener::Listening()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return listener_ != INVALID_SOCKET;
}

void LoopbackListener::Stop()
{
    SOCKET s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = listener_;
        listener_ = INVALID_SOCKET;
    }
    if (s != INVALID_SOCKET) {
        shutdown(s, SD_BOTH);
        closesocket(s);  // ends the accept() under way
    }
    if (acceptor_.joinable()) acceptor_.join();
}

void LoopbackListener::AcceptLoop(SOCKET listener)
{
    for (;;) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        onAccept_(s);
    }
}

}  // namespace zamrel::support
