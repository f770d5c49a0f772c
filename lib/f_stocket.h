// The link data module: one client socket and its two handlers, and the
// socket as the card-call sequence sees a connection.
#pragma once

#include "core/card_call.h"
#include "core/protocol.h"
#include "platform/client_socket.h"

namespace zamrel {

class TForm_stocket : private platform::SocketHandler, public Connection {
public:
    // Replies arriving on this module go into `replies`, which must outlive it.
    explicit TForm_stocket(ReplySlots &replies) : fclient(*this), replies_(replies) {}

    platform::ClientSocket fclient;

    void Send(const std::string &request) override { fclient.SendText(request); }
    bool Connected() const override { return fclient.Connected(); }
    bool Sending() const override { return fclient.Sending(); }
    void CloseUntilNextSend() override { fclient.DeactivateUntilNextSend(); }
    void CancelSend() override { fclient.CancelSend(); }

    // The reply parser: takes each arrival of data into the reply slots.
    void fclientRead(platform::ClientSocket &socket);
    // Swallows every socket error: the socket just ends up not connected, and
    // the card calls' waits run out.
    void fclientError(platform::ClientSocket &socket, platform::SocketEvent event, int &errorCode);

private:
    ReplySlots &replies_;

    void OnRead(platform::ClientSocket &socket) override { fclientRead(socket); }
    void OnError(platform::ClientSocket &socket, platform::SocketEvent event, int &errorCode) override
    {
        fclientError(socket, event, errorCode);
    }
};

}  // namespace zamrel
