// Whatever the lock service sends: the reply parser and what the card calls
// then do with the slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/protocol.h"

using namespace zamrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view received(reinterpret_cast<const char *>(data), size);
    ReplySlots slots{"old", "1", "BLANK", "ID", "TYPE"};
    ParseReply(received, slots);
    if (slots.raw != TrimControl(received)) abort();
    // Each slot keeps its value or holds a piece of the reply.
    const ReplySlots before{"old", "1", "BLANK", "ID", "TYPE"};
    for (auto slot : {&ReplySlots::status, &ReplySlots::cardData, &ReplySlots::cardId, &ReplySlots::cardType})
        if (slots.*slot != before.*slot && received.find(slots.*slot) == std::string_view::npos) abort();

    int status = 0;
    if (ParseStatus(slots.status, status) && std::to_string(status).size() > slots.status.size() + 1) abort();
    std::string card = slots.cardData;
    RewriteCardPrefix(card);
    if (card.size() != slots.cardData.size()) abort();
    return 0;
}
