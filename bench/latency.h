// Round trips of one card exchange by the three clients, side by side.
#pragma once

#include <string>
#include <vector>

#include "exchange.h"
#include "floor_client.h"
#include "reference_wait.h"
#include "responder.h"

namespace zamrel::bench {

struct Clients {
    Responder &responder;
    BlockingClient &floor;
    PollingClient &reference;
};

struct LatencyCase {
    std::string call;
    int delayMs = 0;
    std::vector<double> floor, library, reference;  // ms per call
};

// The most passes the reference waits, as the library's short card calls.
constexpr unsigned kReferencePasses = 201;

// Runs `warmup` unrecorded and then `count` recorded rounds; each round makes
// one call with every client, in an order that rotates from round to round
// so that a drift in the machine's load touches all three alike. Every reply
// and every call's output is checked; on a wrong one `error` says which and
// the case stops.
bool RunLatencyCase(const Exchange &exchange, int delayMs, int warmup, int count, Clients clients,
                    LatencyCase &result, std::string &error);

}  // namespace zamrel::bench
