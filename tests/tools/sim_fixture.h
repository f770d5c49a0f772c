// A simulator on a free loopback port, run on a thread of its own, and a
// client that talks to it over a real socket: for the tests of the desk
// commands, scenarios and page.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "locksim/desk_commands.h"
#include "locksim/lock_server.h"

namespace locksim {

// A generous bound for a reply that is due at once.
constexpr int kPromptMs = 5000;

class Client {
public:
    explicit Client(unsigned short port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Client()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return connected_; }

    // Closes with a reset at once, as a client that dies does: whatever the
    // other side writes afterwards fails.
    void Reset()
    {
        linger abort{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd_);
        fd_ = -1;
    }

    void Send(const std::string &text) { ASSERT_EQ(send(fd_, text.data(), text.size(), 0), ssize_t(text.size())); }

    // What one read delivers within `ms`; empty when nothing came or the
    // peer closed (then Closed() is true).
    std::string ReadOnce(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return {};
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        closed_ = n == 0;
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
    bool Closed() const { return closed_; }

    // One request, its reply.
    std::string Ask(const std::string &request, int ms = kPromptMs)
    {
        Send(request);
        return ReadOnce(ms);
    }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

// A listener (the server, the page) whose port is taken by another of its
// kind says so, naming the port.
template <typename Listener>
void ExpectATakenPortReported(Listener &first, Listener &second)
{
    std::string error;
    ASSERT_TRUE(first.Listen(0, error)) << error;
    EXPECT_FALSE(second.Listen(first.Port(), error));
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
}

class SimulatorTest : public ::testing::Test {
protected:
    // Starts listening; `beforeRun` (the scenario, say) comes before the
    // server's loop starts.
    void Start(const Settings &settings = Settings{}, const std::function<void()> &beforeRun = {})
    {
        server_.reset(new LockServer(settings, [this](const std::string &line) { Log(line); }));
        desk_.reset(new DeskCommands(*server_));
        std::string error;
        ASSERT_TRUE(server_->Listen(0, error)) << error;
        if (beforeRun) beforeRun();
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override
    {
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
    }
    unsigned short Port() const { return server_->Port(); }

    void Log(const std::string &line)
    {
        std::lock_guard<std::mutex> hold(logMutex_);
        log_.push_back(line);
    }
    bool Logged(const std::string &text)
    {
        std::lock_guard<std::mutex> hold(logMutex_);
        for (const std::string &line : log_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool WaitForLog(const std::string &text)
    {
        for (int i = 0; i < kPromptMs / 10; ++i) {
            if (Logged(text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The whole state as the desk reports it.
    std::string State() { return desk_->Run("state").text; }

    std::unique_ptr<LockServer> server_;
    std::unique_ptr<DeskCommands> desk_;
    std::thread thread_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace locksim
