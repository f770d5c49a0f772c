// The simulator's network side: listens on the loopback address, keeps
// several connections, hands each request to the lock service and sends its
// reply in one piece when it is due. One thread; Winsock or POSIX sockets.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "lock_service.h"

namespace locksim {

// Gets each line of the traffic log, without a line end.
using LogSink = std::function<void(const std::string &line)>;

class LockServer {
public:
    LockServer(const Settings &settings, LogSink log);
    ~LockServer();
    LockServer(const LockServer &) = delete;
    LockServer &operator=(const LockServer &) = delete;

    // Listens on 127.0.0.1:port (0: a free port of the system's choosing).
    // False, with the reason, when that cannot be done.
    bool Listen(unsigned short port, std::string &error);
    unsigned short Port() const { return port_; }

    // Serves until Stop() is called (from any thread).
    void Run();
    void Stop() { stop_ = true; }

    // Runs `change` on the lock service between two requests; any thread.
    template <typename Change>
    void WithService(Change change)
    {
        std::lock_guard<std::mutex> hold(serviceMutex_);
        change(service_);
    }

private:
    struct Sockets;
    void Log(int connection, const char *direction, const std::string &text) const;

    LockService service_;
    std::mutex serviceMutex_;
    LogSink log_;
    std::unique_ptr<Sockets> sockets_;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
};

// The local time now, as a card holds it.
CardTime LocalCardTime();

}  // namespace locksim
