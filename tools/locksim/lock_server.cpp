/*
 * Runs a select loop that turns bytes from TCP peers into requests and sends back the answers when
 * they fall due. A request passes from ReadRequests through TakeRequest into its connection's
 * queue of pending replies, and SendDueReplies empties that queue as time passes. Listen must
 * succeed before Run, because the loop puts the listener into its select set. Sockets and queues
 * belong to the thread in Run; other threads reach it through atomic flags, or through the mutex
 * around the lock service.
 */
#include "lock_server.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <vector>

// The little that differs between Winsock and POSIX sockets.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
namespace {
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
// No flag is needed here: Winsock raises no signal when the peer is gone.
const int kSendFlags = 0;
void CloseSocket(Socket s) { closesocket(s); }
// Takes its arguments in the reverse order of localtime_r and returns an error number; both forms
// fill the caller's tm, so no static buffer is shared between threads.
bool LocalTime(std::time_t t, std::tm &out) { return localtime_s(&out, &t) == 0; }
// Ties Winsock's start and cleanup to one object's lifetime. WSACleanup must balance a successful
// WSAStartup, hence the test of `ok`.
struct SocketLibrary {
    bool ok;
    SocketLibrary() { WSADATA data; ok = WSAStartup(MAKEWORD(2, 2), &data) == 0; }
    ~SocketLibrary() { if (ok) WSACleanup(); }
};
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
using Socket = int;
const Socket kNoSocket = -1;
const int kSendFlags = MSG_NOSIGNAL;  // a closed peer must not end the process
void CloseSocket(Socket s) { close(s); }
bool LocalTime(std::time_t t, std::tm &out) { return localtime_r(&t, &out) != nullptr; }
// POSIX sockets need no start-up; `ok` exists so that Listen can test it on both platforms.
struct SocketLibrary {
    bool ok = true;
};
}  // namespace
#endif

namespace locksim {

namespace {

using Clock = std::chrono::steady_clock;

// Well within a select set (Winsock's holds 64 sockets, the listener among
// them); a desk has a few at most.
constexpr std::size_t kMaxConnections = 32;
// How often the loop looks at the stop flag when nothing happens.
constexpr auto kIdleWait = std::chrono::milliseconds(100);

// A reply waiting for its moment. `due` is on the steady clock, so setting the computer's clock
// neither hastens nor delays it.
struct PendingReply {
    Clock::time_point due;
    std::string reply;
    std::string note;
};

std::string TimeOfDay()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the second: a count ending in ...7042 leaves 42, printed as ".042".
    long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    // Stays as it is when the local time cannot be had, so the log line still gets a stamp.
    char text[32] = "--:--:--";
    if (LocalTime(seconds, local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
    char withMs[40];
    std::snprintf(withMs, sizeof withMs, "%s.%03ld", text, ms);
    return withMs;
}

}  // namespace

// Holds a plain socket handle that closes nothing by itself: CloseSocket must be called before an
// entry is erased. `pending` keeps replies in the order of their requests.
struct LockServer::Connection {
    Socket socket;
    int number;
    std::deque<PendingReply> pending;
};

struct LockServer::Sockets {
    // The destructor's body closes the sockets before the members are destroyed, so Winsock is
    // still up at that point.
    SocketLibrary library;
    Socket listener = kNoSocket;
    std::vector<Connection> connections;
    // Counts accepted connections and never goes down, so a number in the log is not used twice.
    int connectionCount = 0;
    fd_set readable{};  // what the last wait found to read

    ~Sockets()
    {
        for (Connection &c : connections) CloseSocket(c.socket);
        if (listener != kNoSocket) CloseSocket(listener);
    }
};

// Converts from tm, which counts years from 1900 and months from 0: in March 2025 tm_year is 125
// and tm_mon 2, giving year 25 and month 3. If the conversion fails, the result is midnight on 1
// January of year 0.
CardTime LocalCardTime()
{
    std::tm local{};
    if (!LocalTime(std::time(nullptr), local)) return CardTime{0, 1, 1, 0, 0};
    return CardTime{local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

LockServer::LockServer(const Settings &settings, LogSink log)
    : service_(settings), log_(std::move(log)), sockets_(new Sockets)
{
}

// Defined here because unique_ptr needs the complete Sockets type to delete it, and the header
// only declares that type.
LockServer::~LockServer() = default;

// Builds lines such as "14:03:07.042 #3 <- KI". An empty sink drops them.
void LockServer::Log(int connection, const char *direction, const std::string &text) const
{
    if (log_) log_(TimeOfDay() + " #" + std::to_string(connection) + " " + direction + " " + text);
}

bool LockServer::Listen(unsigned short port, std::string &error)
{
    if (!sockets_->library.ok) {
        error = "the socket library did not start";
        return false;
    }
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) {
        error = "no socket";
        return false;
    }
#ifndef _WIN32
    // Lets a restarted simulator take the port while old connections linger.
    int yes = 1;
    // Left out on Windows, where this option would let two programs bind the same port at once.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    socklen_t length = sizeof address;
    // getsockname overwrites `address` with what the system really bound, which is how port 0
    // turns into a real number for Port(). If any of the three calls fails, the socket is closed
    // and neither `listener` nor `port_` changes.
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, 8) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        CloseSocket(s);
        error = "port " + std::to_string(port) + " of 127.0.0.1 is taken (is a lock service running?)";
        return false;
    }
    sockets_->listener = s;
    port_ = ntohs(address.sin_port);
    return true;
}

void LockServer::Run()
{
    while (!stop_) {
        // Reads and clears the flag in one step, so a CloseAll() that arrives during the closing
        // is kept for the next pass.
        if (closeAll_.exchange(false)) CloseEveryConnection();
        int ready = WaitForTraffic();
        if (ready < 0) continue;  // interrupted; the sets are rebuilt
        if (ready > 0) {
            AcceptConnection();
            ReadRequests();
        }
        // Also runs after a timeout, since a reply can fall due without any traffic.
        SendDueReplies();
    }
}

void LockServer::CloseEveryConnection()
{
    for (Connection &c : sockets_->connections) {
        Log(c.number, "--", c.pending.empty() ? "closed by the desk" : "closed by the desk, replies dropped");
        CloseSocket(c.socket);
    }
    sockets_->connections.clear();
    openConnections_ = 0;
}

// Rebuilds the set on each call, because select overwrites it with the sockets that are ready. The
// wait is the shortest of the idle time and the due times at the queue fronts: with a reply due in
// 30 ms it sleeps 30 ms, not 100.
int LockServer::WaitForTraffic()
{
    // Sleep until data comes in, a reply falls due, or it is time to look at
    // the stop flag.
    Sockets &io = *sockets_;
    Clock::time_point wake = Clock::now() + kIdleWait;
    FD_ZERO(&io.readable);
    FD_SET(io.listener, &io.readable);
    Socket highest = io.listener;
    for (const Connection &c : io.connections) {
        FD_SET(c.socket, &io.readable);
        if (c.socket > highest) highest = c.socket;
        if (!c.pending.empty() && c.pending.front().due < wake) wake = c.pending.front().due;
    }
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now());
    // A reply already overdue gives a negative wait, which select would reject; zero makes it a
    // mere look.
    if (wait.count() < 0) wait = wait.zero();
    timeval timeout{};
    timeout.tv_sec = long(wait.count() / 1000000);
    timeout.tv_usec = long(wait.count() % 1000000);
    // POSIX wants the highest descriptor plus one; Winsock ignores this argument.
    return select(int(highest + 1), &io.readable, nullptr, nullptr, &timeout);
}

// Takes one connection a pass; others stay in the listen queue and make the listener readable
// again.
void LockServer::AcceptConnection()
{
    Sockets &io = *sockets_;
    if (!FD_ISSET(io.listener, &io.readable)) return;
    Socket s = accept(io.listener, nullptr, nullptr);
    if (s == kNoSocket) return;
    // Counted before the limit is checked, so that a refused connection also has a number in the
    // log.
    int number = ++io.connectionCount;
    if (io.connections.size() >= kMaxConnections) {
        CloseSocket(s);
        Log(number, "--", "refused: too many connections");
        return;
    }
    int yes = 1;  // each reply leaves at once, in one piece
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&yes), sizeof yes);
    io.connections.push_back(Connection{s, number, {}});
    openConnections_ = io.connections.size();
    Log(number, "--", "connected");
}

// Reads once from each ready connection, so a peer that sends a lot cannot hold up the others;
// what is left makes its socket readable on the next pass.
void LockServer::ReadRequests()
{
    std::vector<Connection> &connections = sockets_->connections;
    for (std::size_t i = 0; i < connections.size();) {
        Connection &c = connections[i];
        // Only the sockets that were in the set; one just accepted was not.
        if (!FD_ISSET(c.socket, &sockets_->readable)) {
            ++i;
            continue;
        }
        char buffer[4096];
        int n = int(recv(c.socket, buffer, sizeof buffer, 0));
        // Zero means the peer has closed, a negative value an error; both end the connection and
        // drop its pending replies.
        if (n <= 0) {
            Log(c.number, "--", c.pending.empty() ? "closed" : "closed, replies dropped");
            CloseSocket(c.socket);
            // Moves the later entries down, so `i` stays put to meet the next one, and `c` must
            // not be used after this.
            connections.erase(connections.begin() + std::ptrdiff_t(i));
            openConnections_ = connections.size();
            continue;
        }
        for (const std::string &request : SplitRequests(std::string_view(buffer, std::size_t(n))))
            TakeRequest(c, request);
        ++i;
    }
}

void LockServer::TakeRequest(Connection &c, const std::string &request)
{
    Log(c.number, "<-", Printable(request));
    // Called before serviceMutex_ is taken: the watcher may use WithService, which locks the same
    // non-recursive mutex. What it changes there already applies to this request.
    if (watcher_) watcher_(request);
    Answer answer;
    {
        std::lock_guard<std::mutex> hold(serviceMutex_);
        answer = service_.Handle(request, LocalCardTime());
    }
    if (!answer.send) {
        Log(c.number, "..", "(" + answer.note + ")");
        return;
    }
    if (answer.delayMs > 0) answer.note += ", after " + std::to_string(answer.delayMs) + " ms";
    // The due time is fixed here, so a later change of delay leaves queued replies alone.
    c.pending.push_back(PendingReply{Clock::now() + std::chrono::milliseconds(answer.delayMs),
                                     std::move(answer.reply), std::move(answer.note)});
}

void LockServer::SendDueReplies()
{
    // Each in one send.
    Clock::time_point now = Clock::now();
    for (Connection &c : sockets_->connections) {
        // Looks only at the front, which keeps replies in request order: if the delay drops from
        // 500 ms to 0 between two requests, the second reply still waits behind the first.
        while (!c.pending.empty() && c.pending.front().due <= now) {
            const PendingReply &p = c.pending.front();
            send(c.socket, p.reply.data(), int(p.reply.size()), kSendFlags);
            Log(c.number, "->", p.reply + "  (" + p.note + ")");
            // Must come last, as `p` refers to the entry being removed.
            c.pending.pop_front();
        }
    }
}

}  // namespace locksim
