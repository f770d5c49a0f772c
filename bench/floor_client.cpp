/*
 * Makes request and reply exchanges over a blocking IPv4 loopback socket, which Connect must have
 * opened before Exchange is called and which the destructor closes.
 */
#include "floor_client.h"

namespace zamrel::bench {

SOCKET ConnectLoopback(unsigned short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

BlockingClient::~BlockingClient()
{
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

// Call once per object: socket_ is overwritten here, not closed first.
bool BlockingClient::Connect(unsigned short port)
{
    socket_ = ConnectLoopback(port);
    return socket_ != INVALID_SOCKET;
}

bool BlockingClient::Exchange(const std::string &request, size_t replyLength, std::string &reply)
{
    reply.clear();
    if (send(socket_, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
        return false;
    char buffer[1024];
    // TCP may deliver the reply in pieces, so recv repeats until replyLength bytes are in. A close
    // (0) or an error (negative) ends the wait early, and what had arrived stays in reply for the
    // caller's error text.
    while (reply.size() < replyLength) {
        int n = recv(socket_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        reply.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace zamrel::bench
