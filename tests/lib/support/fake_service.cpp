/*
 * Plays scripted answers to a client over real sockets and keeps a record of what arrived. The
 * listener hands a new socket to Accept, which gives it a reader thread; ReadLoop then receives,
 * records, picks a response and acts it out, part by part. mutex_ guards the script, the records
 * and the connection list shared by those threads and the test. Changes that a test can wait for
 * are announced through changed_, on which the WaitFor methods sleep.
 */
#include "fake_service.h"

namespace zamrel::test {

Response Reply(std::string text, int delayMs) { return Response{{{delayMs, std::move(text)}}}; }

Response ReplyInTwo(std::string first, int gapMs, std::string second)
{
    // ReplyInTwo("ab", 50, "cd") sends "ab" at once and "cd" 50 ms later, as two separate sends.
    return Response{{{0, std::move(first)}, {gapMs, std::move(second)}}};
}

Response NoReply() { return Response{}; }

Response ReplyOnceGivenUp(std::string text) { return Response{{{0, std::move(text), true}}}; }

Response CloseConnection() { return Response{{}, Response::Then::Close}; }
Response ResetConnection() { return Response{{}, Response::Then::Reset}; }
Response StopReading() { return Response{{}, Response::Then::StopReading}; }

FakeLockService::FakeLockService(unsigned short port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // Started in the body, when all members are constructed, because Accept uses several that are
    // declared after listener_.
    listener_.Start(port, [this](SOCKET s) { Accept(s); });
}

FakeLockService::~FakeLockService()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // From here on Accept closes new sockets without adding them, so connections_ no longer
        // grows while it is walked below. The notification wakes readers parked by StopReading.
        stopping_ = true;
        changed_.notify_all();
    }
    listener_.Stop();
    for (auto &c : connections_) {
        if (c->socket == INVALID_SOCKET) continue;
        shutdown(c->socket, SD_BOTH);
        closesocket(c->socket);
    }
    // Joined without holding mutex_, since a reader needs it to record its end before it can
    // return.
    for (auto &c : connections_)
        if (c->reader.joinable()) c->reader.join();
}

void FakeLockService::StopListening() { listener_.Stop(); }

void FakeLockService::Accept(SOCKET s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        closesocket(s);
        return;
    }
    if (!greeting_.empty()) send(s, greeting_.data(), static_cast<int>(greeting_.size()), 0);
    int index = static_cast<int>(connections_.size());
    connections_.push_back(std::make_unique<Connection>(Connection{s, {}}));
    // The reader gets an index, which stays valid because connections_ is only appended to. Its
    // first use of the shared state waits until Accept releases the lock.
    connections_.back()->reader = std::thread(&FakeLockService::ReadLoop, this, index, s);
    changed_.notify_all();
}

Response FakeLockService::NextResponse(const std::string &line)
{
    // Call with mutex_ held. Scripted responses go first, then answer_, then default_. Since
    // answer_ runs under the lock, it must not call methods of this service that take it.
    if (script_.empty()) return answer_ ? answer_(line) : default_;
    Response r = std::move(script_.front());
    script_.pop_front();
    return r;
}

void FakeLockService::ReadLoop(int index, SOCKET s)
{
    char buffer[8192];
    auto ended = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_[index]->ended = true;
        changed_.notify_all();
    };
    for (;;) {
        int n = recv(s, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value an error such as a reset; both count as
        // the end.
        if (n <= 0) return ended();
        Response response;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(Request{index, std::string(buffer, n), Clock::now()});
            // Chosen under the same lock that records the request, so with several connections the
            // script is still used up in the order of requests_.
            response = NextResponse(requests_.back().line);
            changed_.notify_all();
        }
        // Played without the lock, so a delay here holds up neither other connections nor the
        // test.
        for (const auto &part : response.parts) {
            if (part.delayMs > 0) Sleep(part.delayMs);
            if (part.onceGivenUp && !WaitUntilReadable(s)) return ended();
            send(s, part.text.data(), static_cast<int>(part.text.size()), 0);
        }
        // A response without parts is not counted: after Reply, NoReply and Reply, repliesSent_ is
        // 2.
        if (!response.parts.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++repliesSent_;
            changed_.notify_all();
        }
        switch (response.then) {
        case Response::Then::KeepReading:
            break;
        case Response::Then::Close:
            // The handle stays open for the destructor to close; only Reset closes it here.
            shutdown(s, SD_BOTH);
            return ended();
        case Response::Then::Reset: {
            linger hard{1, 0};  // closing with no linger time sends a reset
            setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&hard), sizeof hard);
            {
                // Closing and marking happen under one lock, so Send cannot pick up a handle that
                // is already closed.
                std::lock_guard<std::mutex> lock(mutex_);
                closesocket(s);
                connections_[index]->socket = INVALID_SOCKET;
            }
            return ended();
        }
        case Response::Then::StopReading: {
            std::unique_lock<std::mutex> lock(mutex_);
            // The socket stays open and ended stays false, so WaitForEnd does not report this
            // connection.
            changed_.wait(lock, [&] { return stopping_; });
            return;
        }
        }
    }
}

bool FakeLockService::WaitUntilReadable(SOCKET s)
{
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval tick{0, 50 * 1000};  // only to look at stopping_ now and then
        // Readable, or failed: either way the caller has gone on.
        const bool gone = select(0, &readable, nullptr, nullptr, &tick) != 0;
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested before gone, so that a socket ended by the destructor does not release the
        // held-back reply.
        if (stopping_) return false;
        if (gone) return true;
    }
}

void FakeLockService::Script(Response response)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(response));
}

void FakeLockService::SetDefault(Response response)
{
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = std::move(response);
    // Without this, an earlier AnswerEach would still take precedence over the new default.
    answer_ = nullptr;
}

void FakeLockService::AnswerEach(std::function<Response(const std::string &line)> answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
}

void FakeLockService::GreetOnAccept(std::string text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = std::move(text);
}

void FakeLockService::Send(int connection, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection >= 0 && connection < static_cast<int>(connections_.size()) &&
        connections_[connection]->socket != INVALID_SOCKET)
        send(connections_[connection]->socket, text.data(), static_cast<int>(text.size()), 0);
}

bool FakeLockService::WaitForEnd(int connection, double timeoutMs)
{
    return WaitUntil(timeoutMs, [&] {
        // An index not accepted yet counts as not ended, so a test may start waiting before the
        // connection exists.
        return connection < static_cast<int>(connections_.size()) && connections_[connection]->ended;
    });
}

std::vector<Request> FakeLockService::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeLockService::Lines()
{
    std::vector<std::string> lines;
    for (const Request &r : Requests()) lines.push_back(r.line);
    return lines;
}

bool FakeLockService::WaitForRequests(size_t count, double timeoutMs)
{
    return WaitUntil(timeoutMs, [&] { return requests_.size() >= count; });
}

bool FakeLockService::WaitForConnections(int count, double timeoutMs)
{
    // Ended connections stay in the list, so this counts all those accepted so far, not those
    // still open.
    return WaitUntil(timeoutMs, [&] { return static_cast<int>(connections_.size()) >= count; });
}

bool FakeLockService::WaitForRepliesSent(size_t count, double timeoutMs)
{
    return WaitUntil(timeoutMs, [&] { return repliesSent_ >= count; });
}

int FakeLockService::Connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(connections_.size());
}

}  // namespace zamrel::test
