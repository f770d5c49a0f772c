// The link data module: one client socket and its two handlers.
#pragma once

#include "core/protocol.h"
#include "platform/client_socket.h"

namespace zamrel {

class TForm_stocket : private platform::SocketHandler {
public:
    // Replies arriving on this module go into `replies`, which must outlive it.
    explicit TForm_stocket(ReplySlots &replies) : fclient(*this), replies_(replies) {}

    platform::ClientSocket fclient;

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
