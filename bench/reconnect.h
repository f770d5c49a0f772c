// What a missed reply costs the next card call: the library closes a
// connection whose reply did not come in time, so the call after it opens a
// new one before its request goes out. Measured beside the floor for the
// same: a blocking socket that connects and then makes the exchange.
#pragma once

#include <string>
#include <vector>

#include "exchange.h"
#include "responder.h"

namespace zamrel::bench {

struct ReconnectCase {
    std::vector<double> floor, library;  // ms per call, connecting included
};

// `count` rounds, each: a card call the responder never answers (a full
// short wait, about 2 s, not timed), then the exchange by the library and by
// a new blocking client, each timed. Checks every answer and that each timed
// call came on a connection of its own; on a wrong one `error` says which.
bool RunReconnectCase(const Exchange &exchange, int count, unsigned short port, Responder &responder,
                      ReconnectCase &result, std::string &error);

// `openLibrary`: the library's samples of the same exchange on an open
// connection, for the cost of the reconnect itself.
void PrintReconnectTable(const ReconnectCase &c, const std::vector<double> &openLibrary);

}  // namespace zamrel::bench
