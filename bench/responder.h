// The benchmark's stand-in for the lock service: it listens on 127.0.0.1 and
// answers each request of every connection with its reply (exchange.h) after
// a set delay. One thread per connection, so a delayed answer on one
// connection never holds up another.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace zamrel::bench {

class Responder {
public:
    Responder() = default;
    ~Responder();
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;

    // Starts listening; false when the port cannot be had.
    bool Start(unsigned short port);

    // Delay of the coming answers in milliseconds; negative: do not answer.
    void SetDelayMs(int ms) { delayMs_ = ms; }

    // Requests received so far, answered or not.
    int Requests() const { return requests_; }
    // Connections accepted so far.
    int Connections();

private:
    void Accept(SOCKET s);
    void Serve(SOCKET s);

    support::LoopbackListener listener_;
    std::mutex mutex_;
    std::vector<SOCKET> connections_;
    std::vector<std::thread> servers_;
    std::atomic<int> delayMs_{0};
    std::atomic<int> requests_{0};
};

}  // namespace zamrel::bench
