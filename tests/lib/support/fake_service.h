// A scriptable stand-in for the lock service, on 127.0.0.1 in the test's own
// process. Every request is recorded with its connection and time; each one
// is answered by the next scripted response (or by the default one).
#pragma once

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace zamrel::test {

using Clock = std::chrono::steady_clock;

struct Response {
    struct Part {
        int delayMs;  // before this part is sent
        std::string text;
        // Sent only once the caller has given up on the request: the
        // connection has ended, or the next request has come on it.
        bool onceGivenUp = false;
    };
    std::vector<Part> parts;  // none: no reply
    // Once the parts are sent:
    enum class Then { KeepReading, Close, Reset, StopReading } then = Then::KeepReading;
};

// Common responses.
Response Reply(std::string text, int delayMs = 0);
Response ReplyInTwo(std::string first, int gapMs, std::string second);
Response NoReply();
// A reply too late for its request, however slow the machine: sent only once
// the caller has given up on it, that is once the connection has ended (the
// library closed it) or the next request has come on it (the library kept it,
// and this reply would meet that request).
Response ReplyOnceGivenUp(std::string text);
Response CloseConnection();
// Drops the connection with a reset instead of an orderly close.
Response ResetConnection();
// Takes this request and never reads from the connection again: what the
// library sends later piles up until the connection's buffers are full.
Response StopReading();

struct Request {
    int connection;  // 0 for the first connection accepted, 1 for the next...
    std::string line;
    Clock::time_point at;
};

class FakeLockService {
public:
    static constexpr unsigned short kPort = 10086;

    explicit FakeLockService(unsigned short port = kPort);
    ~FakeLockService();
    FakeLockService(const FakeLockService &) = delete;
    FakeLockService &operator=(const FakeLockService &) = delete;

    bool Listening() { return listener_.Listening(); }

    // Responses for the coming requests, in order; then the default one.
    void Script(Response response);
    void SetDefault(Response response);
    // Instead of the default response: one made from each request line.
    void AnswerEach(std::function<Response(const std::string &line)> answer);
    // Sends this text on every connection accepted from now on, at once,
    // before the connection is counted (so before WaitForConnections sees it).
    void GreetOnAccept(std::string text);

    // Sends text on a connection at once, outside any request.
    void Send(int connection, const std::string &text);
    // Closes the listening socket: later connections are refused.
    void StopListening();

    // Whether a connection has ended (closed or reset by either side).
    bool WaitForEnd(int connection, double timeoutMs);

    std::vector<Request> Requests();
    std::vector<std::string> Lines();
    bool WaitForRequests(size_t count, double timeoutMs);
    bool WaitForConnections(int count, double timeoutMs);
    // Whether `count` scripted replies have gone out whole (every part sent).
    bool WaitForRepliesSent(size_t count, double timeoutMs);
    int Connections();

private:
    // Waits until `done` (called with the lock held) is true; false after timeoutMs.
    template <typename Done>
    bool WaitUntil(double timeoutMs, Done done)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double, std::milli>(timeoutMs), done);
    }

    struct Connection {
        SOCKET socket;
        std::thread reader;
        bool ended = false;
    };
    void Accept(SOCKET s);
    void ReadLoop(int index, SOCKET s);
    // Waits until there is something to read on s, or its end; false when
    // the service is stopping.
    bool WaitUntilReadable(SOCKET s);
    Response NextResponse(const std::string &line);

    support::LoopbackListener listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Response> script_;
    Response default_;
    std::function<Response(const std::string &line)> answer_;
    std::string greeting_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Request> requests_;
    size_t repliesSent_ = 0;
    bool stopping_ = false;
};

}  // namespace zamrel::test
