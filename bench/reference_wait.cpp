/*
 * Waits for a reply by spinning on the message queue, as a costly baseline. Connect ties the
 * socket to a message-only window; Exchange sends and then pumps messages, which is what lets
 * WindowProc pass each notification to OnNotification. That method appends the bytes to received_,
 * where Exchange looks for them after each pass. All of it runs on the thread that connected,
 * because a window's messages go to the thread that created it.
 */
#include "reference_wait.h"

#include "floor_client.h"

namespace zamrel::bench {

namespace {

constexpr UINT kSocketMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"ZamrelBenchPollingClient";
constexpr DWORD kPassMs = 10;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSocketMessage) {
        auto *client = reinterpret_cast<PollingClient *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (client) client->OnNotification(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

PollingClient::~PollingClient()
{
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (window_) DestroyWindow(window_);
}

bool PollingClient::Connect(unsigned short port)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // already registered by an earlier client: fine
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window_) return false;
    // Lets WindowProc find this object from the window handle. The stored address must stay valid
    // while the window exists, and the destructor destroys the window.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    socket_ = ConnectLoopback(port);
    if (socket_ == INVALID_SOCKET) return false;
    // This also makes the socket non-blocking, which the recv loop in OnNotification relies on to
    // end once the data is drained.
    return WSAAsyncSelect(socket_, window_, kSocketMessage, FD_READ | FD_CLOSE) == 0;
}

void PollingClient::OnNotification(WPARAM socket, LPARAM event)
{
    if (socket != socket_ || WSAGETSELECTEVENT(event) != FD_READ) return;
    char buffer[1024];
    int n;
    while ((n = recv(socket_, buffer, sizeof buffer, 0)) > 0) received_.append(buffer, static_cast<size_t>(n));
}

bool PollingClient::Exchange(const std::string &request, unsigned passes, std::string &reply)
{
    // Drops bytes left from an earlier exchange, which would otherwise pass for this reply.
    received_.clear();
    reply.clear();
    if (send(socket_, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
        return false;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const DWORD start = GetTickCount();
        // The unsigned subtraction stays right when the tick count wraps. A reply that arrives 3
        // ms into a pass is still returned only when the pass ends, at 10 ms or later.
        do {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } while (GetTickCount() - start < kPassMs);
        if (!received_.empty()) break;
    }
    // The swap hands over the bytes and leaves received_ empty; after a full wait without data,
    // reply is empty and the result false.
    reply.swap(received_);
    return !reply.empty();
}

}  // namespace zamrel::bench
