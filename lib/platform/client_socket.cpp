#include "client_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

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
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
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
    if (window_) {
        SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
        if (windowThread_ == GetCurrentThreadId()) DestroyWindow(static_cast<HWND>(window_));
    }
}

bool ClientSocket::EnsureWindow()
{
    // The window belongs to the thread that activates the socket, so that its
    // notifications run on that thread.
    if (window_ && windowThread_ == GetCurrentThreadId()) return true;
    if (window_) SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
    window_ = nullptr;

    HINSTANCE module = ThisModule();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SocketWindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    HWND hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!hwnd) return false;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = hwnd;
    windowThread_ = GetCurrentThreadId();
    return true;
}

bool ClientSocket::Activate()
{
    Deactivate();
    sockaddr_in address{};
    if (!StartWinsock() || !ResolveIPv4(host_, port_, address) || !EnsureWindow()) return false;

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    // Also makes the socket non-blocking.
    if (WSAAsyncSelect(s, static_cast<HWND>(window_), kSocketMessage, FD_CONNECT | FD_READ | FD_CLOSE) != 0) {
        closesocket(s);
        return false;
    }
    socket_ = s;
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) Fail(SocketEvent::Connect, error);
    }
    return true;
}

void ClientSocket::Deactivate()
{
    CloseHandle();
    received_.clear();
}

void ClientSocket::CloseHandle()
{
    if (socket_ == INVALID_SOCKET) return;
    closesocket(static_cast<SOCKET>(socket_));
    socket_ = INVALID_SOCKET;
    connected_ = false;
    // A new socket may get the same handle value: drop what is still queued
    // for the old one.
    if (window_ && windowThread_ == GetCurrentThreadId()) {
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
    if (!connected_ || socket_ == INVALID_SOCKET) return 0;
    const SOCKET s = static_cast<SOCKET>(socket_);
    size_t sent = 0;
    while (sent < text.size()) {
        int n = send(s, text.data() + sent, static_cast<int>(text.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            Fail(SocketEvent::Send, error);
            break;
        }
        // The send buffer is full; request lines are short, so this is rare.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval wait{1, 0};
        if (select(0, nullptr, &writable, nullptr, &wait) <= 0) break;
    }
    return static_cast<int>(sent);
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
    for (;;) {
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<size_t>(n));
            // A short read took all there was: asking again only to hear
            // "would block" costs a wineserver round trip under Wine, right
            // between the reply and the waiting caller. Data that comes later
            // gets an FD_READ of its own (recv() re-enables it), and after
            // FD_CLOSE nothing more can come.
            if (n < static_cast<int>(sizeof buffer)) break;
            continue;
        }
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) Fail(SocketEvent::Receive, WSAGetLastError());
        break;
    }
}

void ClientSocket::HandleNotification(unsigned long long socketHandle, long event, int error)
{
    if (socketHandle != socket_ || socket_ == INVALID_SOCKET) return;  // left over from a closed socket
    switch (event) {
    case FD_CONNECT:
        if (error) Fail(SocketEvent::Connect, error);
        else connected_ = true;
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
