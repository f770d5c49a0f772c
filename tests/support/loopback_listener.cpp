#include "loopback_listener.h"

#include <utility>

namespace zamrel::support {

bool LoopbackListener::Start(unsigned short port, OnAccept onAccept)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port may still be held for a moment by the listener of a test or a
    // program that has just ended.
    for (int attempt = 0; attempt < 50; ++attempt) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return false;
        if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(s, 16) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            listener_ = s;
            onAccept_ = std::move(onAccept);
            acceptor_ = std::thread(&LoopbackListener::AcceptLoop, this, s);
            return true;
        }
        closesocket(s);
        Sleep(100);
    }
    return false;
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
