// A listener on 127.0.0.1 for the stand-in lock services (the Windows tests'
// FakeLockService and the benchmark's Responder): it takes the port, waiting
// for a listener that has just gone to let it go, and hands every accepted
// connection to its owner from a thread of its own. What is done with a
// connection is the owner's business. Winsock must already be started.
#pragma once

#include <winsock2.h>

#include <functional>
#include <mutex>
#include <thread>

namespace zamrel::support {

// Calls listen() until it succeeds: the port may still be held for a moment
// by the listener of a test or a program that has just ended. False when it
// could not be had within about 5 s. For any listener on a fixed port (the
// simulator's too), so that each waits for the port the same way.
bool ListenWhenFree(const std::function<bool()> &listen);

class LoopbackListener {
public:
    // Called on the accepting thread with each new connection, which the
    // callee then owns.
    using OnAccept = std::function<void(SOCKET connection)>;

    LoopbackListener() = default;
    ~LoopbackListener() { Stop(); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    // Listens on the port and starts accepting; false when the port could
    // not be had within about 5 s.
    bool Start(unsigned short port, OnAccept onAccept);
    bool Listening();
    // Closes the listening socket, so that later connections are refused, and
    // returns once no more accepts can happen. Safe to call more than once
    // from the owner's thread; never from the callback.
    void Stop();

private:
    void AcceptLoop(SOCKET listener);

    std::mutex mutex_;
    SOCKET listener_ = INVALID_SOCKET;
    std::thread acceptor_;
    OnAccept onAccept_;
};

}  // namespace zamrel::support
