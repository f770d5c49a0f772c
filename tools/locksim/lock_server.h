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
// Sees each request as it arrives, before the lock service answers it.
using RequestWatcher = std::function<void(const std::string &request)>;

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

    // Set before Run(). The watcher runs on the server's thread and may use
    // WithService.
    void WatchRequests(RequestWatcher watcher) { watcher_ = std::move(watcher); }

    // Closes every connection soon, on the server's thread; any thread.
    void CloseAll() { closeAll_ = true; }
    std::size_t OpenConnections() const { return openConnections_; }

    // Runs `change` on the lock service between two requests; any thread.
    template <typename Change>
    void WithService(Change change)
    {
        std::lock_guard<std::mutex> hold(serviceMutex_);
        change(service_);
    }

private:
    struct Sockets;
    struct Connection;
    // The steps of Run().
    void CloseEveryConnection();
    int WaitForTraffic();  // select(): > 0 something to read, < 0 interrupted
    void AcceptConnection();
    void ReadRequests();
    void TakeRequest(Connection &c, const std::string &request);
    void SendDueReplies();
    void Log(int connection, const char *direction, const std::string &text) const;

    LockService service_;
    std::mutex serviceMutex_;
    LogSink log_;
    RequestWatcher watcher_;
    std::unique_ptr<Sockets> sockets_;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeAll_{false};
    std::atomic<std::size_t> openConnections_{0};
};

// The local time now, as a card holds it.
CardTime LocalCardTime();

}  // namespace locksim
