#include "client_socket.h"

#include <algorithm>

#include "core/constants.h"
#include "os_calls.h"

namespace zamrel::platform {

namespace {

constexpr UINT kSocketMessage = WM_APP + 0x5A;
constexpr wchar_t kWindowClass[] = L"ZamrelSocketWindow";

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Socket windows call into this module for as long as the process runs, so
// once one exists the module must never be unmapped, whatever the caller
// does with FreeLibrary.
void KeepModuleLoaded()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&SocketWindowProc), &module);
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSocketMessage) {
        auto *socket = reinterpret_cast<ClientSocket *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (socket) socket->HandleNotification(wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool StartWinsock()
{
    // Started once and never stopped: sockets of the library live as long as
    // the process.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool ResolveIPv4(const std::string &host, int port, sockaddr_in &address)
{
    if (host.empty() || port < 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (Os().getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
    if (!found) return false;
    address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    address.sin_port = htons(static_cast<u_short>(port));
    freeaddrinfo(found);
    return true;
}

}  // namespace

ClientSocket::ClientSocket(SocketHandler &handler) : handler_(handler), socket_(INVALID_SOCKET) {}

ClientSocket::~ClientSocket()
{
    CloseHandle();
    DropWindow();
}

bool ClientSocket::WindowAlive() const
{
    // A thread's windows go when it ends, and no message tells of it: a
    // later thread may even get the same id.
    return window_ && IsWindow(static_cast<HWND>(window_));
}

bool ClientSocket::ReportsToThisThread() const
{
    if (!window_) return true;
    return WindowAlive() && windowThread_ == Os().GetCurrentThreadId();
}

void ClientSocket::DropWindow()
{
    if (!window_) return;
    HWND old = static_cast<HWND>(window_);
    window_ = nullptr;
    if (!IsWindow(old)) return;
    SetWindowLongPtrW(old, GWLP_USERDATA, 0);
    // Only its own thread can destroy a window: another one asks it to close,
    // which it does the next time it dispatches its messages.
    if (GetWindowThreadProcessId(old, nullptr) == ::GetCurrentThreadId()) DestroyWindow(old);
    else PostMessageW(old, WM_CLOSE, 0, 0);
}

bool ClientSocket::EnsureWindow()
{
    // The window belongs to the thread that activates the socket, so that its
    // notifications run on that thread. One socket has one window at a time.
    if (window_ && ReportsToThisThread()) return true;
    DropWindow();

    KeepModuleLoaded();
    HINSTANCE module = ThisModule();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SocketWindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    HWND hwnd = Os().CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!hwnd) return false;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = hwnd;
    windowThread_ = Os().GetCurrentThreadId();
    return true;
}

bool ClientSocket::Activate()
{
    Deactivate();
    resolved_ = false;
    sockaddr_in address{};
    if (!StartWinsock() || !ResolveIPv4(host_, port_, address) || !EnsureWindow()) return false;
    address_ = address.sin_addr.s_addr;
    resolved_ = true;
    return Connect();
}

bool ClientSocket::Connect()
{
    if (!resolved_ || !WindowAlive()) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = address_;
    address.sin_port = htons(static_cast<u_short>(port_));

    SOCKET s = Os().socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    // Also makes the socket non-blocking.
    const long events = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;
    if (Os().WSAAsyncSelect(s, static_cast<HWND>(window_), kSocketMessage, events) != 0) {
        closesocket(s);
        return false;
    }
    socket_ = s;
    if (Os().connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) Fail(SocketEvent::Connect, error);
    }
    return true;
}

void ClientSocket::Deactivate()
{
    CloseHandle();
    received_.clear();
    activateOnSend_ = false;
}

void ClientSocket::DeactivateUntilNextSend()
{
    Deactivate();
    activateOnSend_ = true;
}

void ClientSocket::CloseHandle()
{
    if (socket_ == INVALID_SOCKET) return;
    closesocket(static_cast<SOCKET>(socket_));
    socket_ = INVALID_SOCKET;
    connected_ = false;
    outgoing_.clear();
    outgoingCut_ = false;
    // A new socket may get the same handle value: drop what is still queued
    // for the old one.
    if (window_ && GetWindowThreadProcessId(static_cast<HWND>(window_), nullptr) == ::GetCurrentThreadId()) {
        MSG msg;
        while (PeekMessageW(&msg, static_cast<HWND>(window_), kSocketMessage, kSocketMessage, PM_REMOVE)) {}
    }
}

void ClientSocket::Fail(SocketEvent event, int error)
{
    int code = error;
    handler_.OnError(*this, event, code);
    CloseHandle();
}

int ClientSocket::SendText(std::string_view text)
{
    if (activateOnSend_ && !text.empty()) {
        // The same address and window as before: a connection made again
        // never moves the socket to the sending thread.
        activateOnSend_ = false;
        Connect();
    }
    if (socket_ == INVALID_SOCKET || text.empty()) return 0;
    const size_t before = outgoing_.size();
    outgoing_.append(text);
    if (!connected_) return 0;  // goes out once the connection is made
    const size_t sent = Flush();
    return static_cast<int>(sent > before ? std::min(sent - before, text.size()) : 0);
}

size_t ClientSocket::Flush()
{
    size_t sent = 0;
    while (!outgoing_.empty() && socket_ != INVALID_SOCKET) {
        const int chunk = static_cast<int>(std::min<size_t>(outgoing_.size(), 64 * 1024));
        int n = Os().send(static_cast<SOCKET>(socket_), outgoing_.data(), chunk, 0);
        if (n > 0) {
            outgoing_.erase(0, static_cast<size_t>(n));
            outgoingCut_ = !outgoing_.empty();
            sent += static_cast<size_t>(n);
            continue;
        }
        int error = WSAGetLastError();
        // Full: FD_WRITE says when there is room again.
        if (n < 0 && error == WSAEWOULDBLOCK) break;
        Fail(SocketEvent::Send, error);
    }
    return sent;
}

void ClientSocket::CancelSend()
{
    if (outgoingCut_) CloseHandle();
    outgoing_.clear();
    outgoingCut_ = false;
}

std::string ClientSocket::ReceiveText()
{
    std::string text;
    text.swap(received_);
    return text;
}

void ClientSocket::ReadAvailable()
{
    const SOCKET s = static_cast<SOCKET>(socket_);
    char buffer[4096];
    while (received_.size() < kMaxReplyBytes) {
        const int wanted = static_cast<int>(std::min<size_t>(sizeof buffer, kMaxReplyBytes - received_.size()));
        int n = Os().recv(s, buffer, wanted, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<size_t>(n));
            // A short read took all there was: asking again only to hear
            // "would block" costs a wineserver round trip under Wine, right
            // between the reply and the waiting caller. Data that comes later
            // gets an FD_READ of its own (recv() re-enables it), and after
            // FD_CLOSE nothing more can come. Past kMaxReplyBytes the rest
            // waits for the next FD_READ, which the last recv() asked for.
            if (n < wanted) break;
            continue;
        }
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) Fail(SocketEvent::Receive, WSAGetLastError());
        break;
    }
}

void ClientSocket::DropReceived()
{
    received_.clear();
    if (socket_ == INVALID_SOCKET || !connected_) return;
    // Exactly what has arrived by now: a service that never stops sending
    // cannot keep this loop going.
    u_long waiting = 0;
    if (ioctlsocket(static_cast<SOCKET>(socket_), FIONREAD, &waiting) != 0) return;
    char buffer[4096];
    while (waiting > 0 && socket_ != INVALID_SOCKET) {
        const int wanted = static_cast<int>(std::min<u_long>(sizeof buffer, waiting));
        int n = Os().recv(static_cast<SOCKET>(socket_), buffer, wanted, 0);
        if (n <= 0) {
            if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) Fail(SocketEvent::Receive, WSAGetLastError());
            break;
        }
        waiting -= static_cast<u_long>(n);
    }
}

void ClientSocket::HandleNotification(unsigned long long socketHandle, long event, int error)
{
    if (socketHandle != socket_ || socket_ == INVALID_SOCKET) return;  // left over from a closed socket
    switch (event) {
    case FD_CONNECT:
        if (error) {
            Fail(SocketEvent::Connect, error);
            break;
        }
        connected_ = true;
        // Nothing received before a request is sent can be its answer, not
        // even what the peer wrote the moment it accepted.
        if (!outgoing_.empty()) DropReceived();
        Flush();
        break;
    case FD_WRITE:
        if (error) Fail(SocketEvent::Send, error);
        else Flush();
        break;
    case FD_READ:
        if (error) {
            Fail(SocketEvent::Receive, error);
            break;
        }
        ReadAvailable();
        if (!received_.empty()) handler_.OnRead(*this);
        break;
    case FD_CLOSE:
        // Read what the peer sent before it closed, then close our end.
        if (!error) ReadAvailable();
        if (!received_.empty()) handler_.OnRead(*this);
        if (error) Fail(SocketEvent::Disconnect, error);
        else CloseHandle();
        break;
    default:
        break;
    }
}

}  // namespace zamrel::platform
