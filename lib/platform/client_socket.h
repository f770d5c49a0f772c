// A non-blocking TCP client whose notifications arrive as window messages.
//
// Activate() starts a connection and returns at once. Connection, data and
// errors are reported through the handlers below, from a message-only window
// of the thread that called Activate(): they run only while that thread
// dispatches its messages. The socket stays that thread's until Activate() is
// called on another one; a connection made again for SendText (see
// DeactivateUntilNextSend) reports to the same window, whichever thread sends.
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

    // Starts connecting, and makes the calling thread the one the socket
    // reports to. The host name is resolved here, once: a connection made
    // again later goes to the same address. False when the connection cannot
    // even be started (no such host, port out of range, no socket, no
    // window); nothing is reported then.
    bool Activate();
    // Whether the socket reports to the calling thread: the thread that last
    // activated it, while its window still exists. A socket never activated
    // with a window reports to nobody and counts as everybody's.
    bool ReportsToThisThread() const;
    // Closes the connection, if there is one. Notifications still queued for
    // it are dropped.
    void Deactivate();
    // Closes the connection as Deactivate does, and has the next SendText
    // start a new one to the same address first, reporting to the same
    // window (nothing is started once that window is gone).
    void DeactivateUntilNextSend();
    bool Connected() const { return connected_; }

    // Sends exactly the bytes of `text`, never waiting: what the socket does
    // not take at once, or all of it while the connection is still being
    // made, goes out later, as the socket becomes writable, while the thread
    // dispatches its messages; a text held for the connection goes out only
    // after what arrived on it before it was made is dropped. On a socket
    // with no connection made or being made it sends nothing, unless
    // DeactivateUntilNextSend closed it. Returns the count of bytes sent at
    // once.
    int SendText(std::string_view text);
    // Some of what SendText was given has not gone out yet.
    bool Sending() const { return !outgoing_.empty(); }
    // Gives up what has not gone out yet. A text that went out in part would
    // run into the next one, so then the connection is closed.
    void CancelSend();

    // Every byte that has arrived and not been read yet; at most
    // kMaxReplyBytes per read notification.
    std::string ReceiveText();
    // Throws away every byte that has arrived, read or not, so that nothing
    // received before a request can pass for its answer.
    void DropReceived();

    // Called by the socket window only.
    void HandleNotification(unsigned long long socketHandle, long event, int error);

private:
    void ReadAvailable();
    size_t Flush();  // returns the bytes the socket took
    void Fail(SocketEvent event, int error);
    void CloseHandle();
    bool EnsureWindow();
    void DropWindow();
    bool WindowAlive() const;
    bool Connect();

    SocketHandler &handler_;
    std::string host_;
    int port_ = 0;
    unsigned long long socket_;  // a SOCKET; kept opaque so this header needs no Winsock
    void *window_ = nullptr;     // HWND of the message-only window
    unsigned long windowThread_ = 0;
    unsigned long address_ = 0;  // IPv4 address resolved by Activate(), network order
    bool resolved_ = false;
    bool connected_ = false;
    std::string received_;
    std::string outgoing_;       // given to SendText, not yet taken by the socket
    bool outgoingCut_ = false;   // the front of outgoing_ went out in part
    bool activateOnSend_ = false;
};

}  // namespace zamrel::platform
