// The floor: the same exchange over a plain blocking loopback socket, with
// nothing between the reply's arrival and the caller but recv().
#pragma once

#include <winsock2.h>

#include <string>

namespace zamrel::bench {

class BlockingClient {
public:
    BlockingClient() = default;
    ~BlockingClient();
    BlockingClient(const BlockingClient &) = delete;
    BlockingClient &operator=(const BlockingClient &) = delete;

    bool Connect(unsigned short port);
    // Sends the request and blocks until `replyLength` bytes are in.
    bool Exchange(const std::string &request, size_t replyLength, std::string &reply);

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// A connected socket to 127.0.0.1:port with default options, as the
// library's own; INVALID_SOCKET on failure.
SOCKET ConnectLoopback(unsigned short port);

}  // namespace zamrel::bench
