// The simulator's request handling, with whatever a connection sends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "locksim/lock_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view received(reinterpret_cast<const char *>(data), size);
    locksim::Settings settings;
    settings.hotelId = 70000;
    locksim::LockService service(settings);
    const locksim::CardTime now{25, 12, 15, 9, 30};
    for (const std::string &request : locksim::SplitRequests(received)) {
        locksim::Answer answer = service.Handle(request, now);
        // Every answer is one reply with a status and no control character
        // (its card type names are code page 936: bytes above 0x7F).
        if (answer.send && answer.reply.compare(0, 2, "AS") != 0) abort();
        for (unsigned char c : answer.reply) {
            if (c < 0x20 || c == 0x7F) abort();
        }
        (void)locksim::Printable(request);
    }
    return 0;
}
