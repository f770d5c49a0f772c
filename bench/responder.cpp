#include "responder.h"

#include <string>

#include "exchange.h"

namespace zamrel::bench {

Responder::~Responder()
{
    listener_.Stop();
    for (SOCKET s : connections_) {
        shutdown(s, SD_BOTH);  // ends recv()
        closesocket(s);
    }
    for (std::thread &t : servers_) t.join();
}

bool Responder::Start(unsigned short port)
{
    return listener_.Start(port, [this](SOCKET s) { Accept(s); });
}

int Responder::Connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(connections_.size());
}

void Responder::Accept(SOCKET s)
{
    // Replies are a few bytes: send each at once rather than let Nagle hold
    // it back behind an unacknowledged earlier one.
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(s);
    servers_.emplace_back(&Responder::Serve, this, s);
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
