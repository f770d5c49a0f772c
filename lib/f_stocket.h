// The link data module: one client socket and its two handlers.
#pragma once

#include "platform/client_socket.h"

namespace zamrel {

class TForm_stocket : private platform::SocketHandler {
public:
    TForm_stocket() : fclient(*this) {}

    platform::ClientSocket fclient;

    // The reply parser: takes each arrival of data into the shared reply slots.
    void fclientRead(platform::ClientSocket &socket);
    // Swallows every socket error: the socket just ends up not connected, and
    // the card calls' waits run out.
    void fclientError(platform::ClientSocket &socket, platform::SocketEvent event, int &errorCode);

private:
    void OnRead(platform::ClientSocket &socket) override { fclientRead(socket); }
    void OnError(platform::ClientSocket &socket, platform::SocketEvent event, int &errorCode) override
    {
        fclientError(socket, event, errorCode);
    }
};

}  // namespace zamrel
