/*
 * Holds the fixed bytes of the two card exchanges together with the library calls that go with
 * them, and maps a request line back to its reply, so that both ends of the benchmark work from
 * the same strings.
 */
#include "exchange.h"

#include "zamrel.h"

namespace zamrel::bench {

namespace {

const char kCardTypeRequest[] = "GT|CD" ZAMREL_BLANK_CARD;
const char kCardIdRequest[] = "GI|T557ID";

int CallCardType(char *out) { return GetCardTypeByCardDataStr(ZAMREL_BLANK_CARD, out); }
int CallCardId(char *out) { return ReadCardID_T5557(0, out); }

}  // namespace

Exchange CardTypeExchange() { return {"card type", kCardTypeRequest, "AS0|CTF", "F", CallCardType}; }

Exchange CardIdExchange()
{
    return {"card id", kCardIdRequest, "AS0|ID1A2B3C4D5E6F7081", "1A2B3C4D5E6F7081", CallCardId};
}

std::string ReplyFor(const std::string &request)
{
    // The whole string has to match; a partial line, or two lines joined, gets the empty reply.
    if (request == kCardTypeRequest) return CardTypeExchange().reply;
    if (request == kCardIdRequest) return CardIdExchange().reply;
    return std::string();
}

}  // namespace zamrel::bench
