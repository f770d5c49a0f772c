#include "responder.h"

#include <string>

#include "exchange.h"

namespace zamrel::bench {

Responder::~Responder()
{
    SOCKET listener = listener_;
    listener_ = INVALID_SOCKET;
    if (listener != INVALID_SOCKET) closesocket(listener);  // ends accept()
    if (acceptor_.joinable()) acceptor_.join();
    for (SOCKET s : connections_) {
        shutdown(s, SD_BOTH);  // ends recv()
        closesocket(s);
    }
    for (std::thread &t : servers_) t.join();
}

bool Responder::Start(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listener of a program that just ended may still hold the port a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return false;
        if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(s, 8) == 0) {
            listener_ = s;
            acceptor_ = std::thread(&Responder::AcceptLoop, this);
            return true;
        }
        closesocket(s);
        Sleep(100);
    }
    return false;
}

int Responder::Connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(connections_.size());
}

void Responder::AcceptLoop()
{
    const SOCKET listener = listener_;
    for (;;) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        // Replies are a few bytes: send each at once rather than let Nagle
        // hold it back behind an unacknowledged earlier one.
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(s);
        servers_.emplace_back(&Responder::Serve, this, s);
    }
}

void Responder::Serve(SOCKET s)
{
    char buffer[1024];
    for (;;) {
        // Each client sends one request and waits for its answer, so one
        // arrival is one request.
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        ++requests_;
        const int delay = delayMs_;
        if (delay < 0) continue;
        const std::string reply = ReplyFor(std::string(buffer, static_cast<size_t>(n)));
        if (reply.empty()) continue;
        // Under Wine, Sleep is a host timer of microsecond resolution, so the
        // delay is close to exact; elsewhere any error falls on the floor and
        // on the waits measured against it alike.
        if (delay > 0) Sleep(static_cast<DWORD>(delay));
        send(s, reply.data(), static_cast<int>(reply.size()), 0);
    }
}

}  // namespace zamrel::bench
