// A non-blocking TCP client whose notifications arrive as window messages.
//
// Activate() starts a connection and returns at once. Connection, data and
// errors are reported through the handlers below, from a message-only window
// of the thread that called Activate(): they run only while that thread
// dispatches its messages.
#pragma once

#include <string>
#include <string_view>

namespace zamrel::platform {

enum class SocketEvent { Connect, Send, Receive, Disconnect };

class ClientSocket;

// What the owner of a socket is told. OnError gets the error code by
// reference; whatever the handler leaves in it, the socket then closes.
class SocketHandler {
public:
    virtual void OnRead(ClientSocket &socket) = 0;
    virtual void OnError(ClientSocket &socket, SocketEvent event, int &errorCode) = 0;

protected:
    ~SocketHandler() = default;
};

class ClientSocket {
public:
    explicit ClientSocket(SocketHandler &handler);
    ~ClientSocket();
    ClientSocket(const ClientSocket &) = delete;
    ClientSocket &operator=(const ClientSocket &) = delete;

    // Only while inactive.
    void SetHost(std::string host) { host_ = std::move(host); }
    void SetPort(int port) { port_ = port; }

    // Starts connecting. False when the connection cannot even be started
    // (no such host, port out of range, no socket); nothing is reported then.
    bool Activate();
    // Closes the connection, if there is one. Notifications still queued for
    // it are dropped.
    void Deactivate();
    bool Connected() const { return connected_; }

    // Sends exactly the bytes of `text`. On a socket that is not connected it
    // sends nothing and returns 0.
    int SendText(std::string_view text);
    // Every byte that has arrived and not been read yet.
    std::string ReceiveText();

    // Called by the socket window only.
    void HandleNotification(unsigned long long socketHandle, long event, int error);

private:
    void ReadAvailable();
    void Fail(SocketEvent event, int error);
    void CloseHandle();
    bool EnsureWindow();

    SocketHandler &handler_;
    std::string host_;
    int port_ = 0;
    unsigned long long socket_;  // a SOCKET; kept opaque so this header needs no Winsock
    void *window_ = nullptr;     // HWND of the message-only window
    unsigned long windowThread_ = 0;
    bool connected_ = false;
    std::string received_;
};

}  // namespace zamrel::platform
