#include "exchange.h"

#include "zamrel.h"

namespace zamrel::bench {

namespace {

const char kCardTypeRequest[] = "GT|CD" ZAMREL_BLANK_CARD;
const char kCardIdRequest[] = "GI|T557ID";

}  // namespace

Exchange CardTypeExchange() { return {"card type", kCardTypeRequest, "AS0|CTF", "F"}; }

Exchange CardIdExchange() { return {"card id", kCardIdRequest, "AS0|ID1A2B3C4D5E6F7081", "1A2B3C4D5E6F7081"}; }

std::string ReplyFor(const std::string &request)
{
    if (request == kCardTypeRequest) return CardTypeExchange().reply;
    if (request == kCardIdRequest) return CardIdExchange().reply;
    return std::string();
}

}  // namespace zamrel::bench
