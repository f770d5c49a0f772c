#include "core/card_call.h"

#include <cstring>

#include "core/constants.h"
#include "zamrel.h"

namespace zamrel {

// Columns: leadingPauseMs, latePauseMs, pollPasses, resetsCardId, rewritesPrefix,
//          output slot, maxOutputLen, overflowText.
const CardCall kReadCard{kCardPauseMs, 0, kLongPollPasses, false, true,
                         &ReplySlots::cardData, kMaxCardDataLen, kBlankCardText};
const CardCall kGuestCard{kCardPauseMs, 0, kLongPollPasses, false, false,
                          &ReplySlots::cardData, kMaxCardDataLen, kBlankCardText};
const CardCall kCardErase{0, kCardPauseMs, kLongPollPasses, false, false,
                          &ReplySlots::cardData, kMaxCardDataLen, kBlankCardText};
const CardCall kBuzzer{kCardPauseMs, 0, kShortPollPasses, false, false, nullptr, 0, nullptr};
const CardCall kCardId{0, 0, kShortPollPasses, true, false,
                       &ReplySlots::cardId, kMaxCardIdLen, kBlankCardId};
const CardCall kCardType{0, 0, kShortPollPasses, false, false,
                         &ReplySlots::cardType, kMaxCardTypeLen, ""};

namespace {

bool ReplyArrived(void *replies) { return !static_cast<const ReplySlots *>(replies)->raw.empty(); }

void CopyOut(const std::string &text, char *out)
{
    std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

int RunCardCallSteps(const CardCall &call, const std::string &request, char *out, ReplySlots &replies,
                     Transport &transport, Pump &pump)
{
    pump.PumpUntil(call.leadingPauseMs, nullptr, nullptr);

    replies.raw.clear();
    replies.status = kNoStatus;
    if (call.resetsCardId) replies.cardId = kBlankCardId;
    replies.cardData = kBlankCardText;

    const ReplySlots afterReset = replies;

    pump.PumpUntil(call.latePauseMs, nullptr, nullptr);

    Connection *link = transport.Link();
    if (!link) return ZAMREL_FAILED;
    // Nothing received before the request is sent can be its answer: what
    // has arrived by now, taken in or not, is dropped, and what a late pause
    // took in is undone.
    transport.DropReceived();
    replies = afterReset;
    link->Send(request);
    pump.PumpUntil(call.pollPasses * kPollPassMs, ReplyArrived, &replies);
    // The wait bounds the request too: what has not gone out by now never
    // goes out. A reply still to come, or the rest of a request cut short,
    // must never meet a later request: such a connection is closed, and the
    // next request goes out on a new one.
    if (link->Connected() && (replies.raw.empty() || link->Sending()))
        link->CloseUntilNextSend();
    else
        link->CancelSend();

    if (call.rewritesPrefix) RewriteCardPrefix(replies.cardData);
    if (call.output) {
        if (!out) return ZAMREL_FAILED;
        const std::string &field = replies.*call.output;
        if (field.size() > call.maxOutputLen) {
            CopyOut(call.overflowText, out);
            return ZAMREL_FAILED;
        }
        CopyOut(field, out);
    }
    int status;
    return ParseStatus(replies.status, status) ? status : ZAMREL_FAILED;
}

}  // namespace zamrel
