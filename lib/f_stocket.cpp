#include "f_stocket.h"

namespace zamrel {

void TForm_stocket::fclientRead(platform::ClientSocket &socket)
{
    try {
        ParseReply(socket.ReceiveText(), replies_);
    } catch (...) {
        // A reply that could not be taken in must not end the caller's wait
        // as if it had been.
        replies_.raw.clear();
    }
}

void TForm_stocket::fclientError(platform::ClientSocket &, platform::SocketEvent, int &errorCode)
{
    errorCode = 0;
}

}  // namespace zamrel
