// The two card exchanges the benchmark times: the request line each card call
// sends, the reply the stand-in lock service gives, and what the call must
// hand back. Every client of the benchmark uses exactly these bytes.
#pragma once

#include <string>

namespace zamrel::bench {

struct Exchange {
    const char *name;
    std::string request;
    std::string reply;
    std::string expectedOutput;  // what the card call writes to its buffer
    // Makes the card call through Zamrel.dll; `out` holds
    // ZAMREL_CARDDATA_BUFSIZE bytes, more than either call writes.
    int (*callLibrary)(char *out);
};

// GetCardTypeByCardDataStr with a blank card's data string.
Exchange CardTypeExchange();
// ReadCardID_T5557.
Exchange CardIdExchange();

// The reply for a request line; empty when the line is none of the above
// (such requests are never answered).
std::string ReplyFor(const std::string &request);

}  // namespace zamrel::bench
