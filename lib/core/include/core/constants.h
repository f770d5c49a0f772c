// The library's fixed values, all in one place: where the lock service is,
// how long each wait lasts, and how much each output buffer may receive.
// In the core because the core's request checks and card-call sequence read
// them as much as the Windows side does; it needs only the public header.
#pragma once

#include "zamrel.h"

namespace zamrel {

// The lock service listens on the loopback address of the same machine.
constexpr const char kServiceHost[] = ZAMREL_SERVICE_HOST;
constexpr unsigned short kServicePort = ZAMREL_SERVICE_PORT;

constexpr const char kVersionText[] = ZAMREL_VERSION_TEXT;

// Reset values of the reply slots.
constexpr const char kBlankCardText[] = ZAMREL_BLANK_CARD;
constexpr const char kBlankCardId[] = "FFFFFFFFFFFFFFFF";
static_assert(sizeof kBlankCardId == ZAMREL_CARDID_BUFSIZE, "the reset identifier fills its buffer");
constexpr const char kNoStatus[] = "1";

// Waits, in milliseconds. A reply's wait is counted in passes of 10 ms: a
// limit of N passes is one deadline of N x 10 ms, and the wait ends as soon
// as the reply is in.
constexpr unsigned kPollPassMs = 10;
constexpr unsigned kConnectPasses = 500;    // first opening: wait for the socket
constexpr unsigned kSettleMs = 1000;        // first opening: pump after connecting
constexpr unsigned kCardPauseMs = 100;      // leading or late pause of a card call
constexpr unsigned kShortPollPasses = 201;  // Buzzer, T5557 id, card type
constexpr unsigned kLongPollPasses = 301;   // read, issue, erase

// File fetch waits.
constexpr unsigned kFetchConnectMs = 500;
constexpr unsigned kFetchStatusPasses = 601, kFetchStatusPassMs = 5;
constexpr unsigned kFetchStartPasses = 2501, kFetchStartPassMs = 5;
constexpr unsigned kFetchDonePasses = 100001, kFetchDonePassMs = 6;
constexpr unsigned kFetchCloseMs = 100;

// Longest texts written to caller buffers: the buffer sizes zamrel.h
// publishes, less the terminating zero.
constexpr unsigned kMaxCardDataLen = ZAMREL_CARDDATA_BUFSIZE - 1;
constexpr unsigned kMaxCardTypeLen = ZAMREL_CARDTYPE_BUFSIZE - 1;
constexpr unsigned kMaxCardIdLen = ZAMREL_CARDID_BUFSIZE - 1;
static_assert(sizeof kBlankCardText - 1 <= kMaxCardDataLen, "the blank card text fits its buffer");

// Longest caller text put into a request line (lock number, check-out time,
// card data string, file code). Longer texts are refused before anything is
// sent.
constexpr unsigned kMaxRequestTextLen = 128;
static_assert(kMaxRequestTextLen >= kMaxCardDataLen, "a card data string the library gave out can be sent back");

// The most one arrival of data from the lock service may hold. A reply the
// library can use is a few hundred bytes; whatever a service sends beyond
// this in one go is left for the next read notification, so one burst costs
// at most a few times this much memory, however much is sent.
constexpr unsigned kMaxReplyBytes = 16 * 1024;

}  // namespace zamrel
