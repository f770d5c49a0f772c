/*
 * Times one exchange through the three clients and collects the elapsed times in one vector per
 * client. RunLatencyCase sets the responder's delay, then has CallOne make and check each call of
 * each round. The first wrong answer ends the case; its text gets the exchange and the delay put
 * in front on the way out.
 */
#include "latency.h"

#include "stats.h"
#include "zamrel.h"

namespace zamrel::bench {

namespace {

enum Client { kFloor, kLibrary, kReference, kClientCount };

bool CallLibrary(const Exchange &exchange, std::string &error)
{
    // Zeroed so that the comparison and the error text find a terminated string even if the call
    // writes nothing.
    char out[ZAMREL_CARDDATA_BUFSIZE] = {};
    int result = exchange.callLibrary(out);
    if (result == ZAMREL_OK && exchange.expectedOutput == out) return true;
    error = "library: " + std::string(exchange.name) + " returned " + std::to_string(result) + " with \"" +
            std::string(out) + "\"";
    return false;
}

bool CallOne(Client client, const Exchange &exchange, Clients clients, std::string &error)
{
    std::string reply;
    switch (client) {
    case kFloor:
        if (clients.floor.Exchange(exchange.request, exchange.reply.size(), reply) && reply == exchange.reply)
            return true;
        error = "floor: reply \"" + reply + "\"";
        return false;
    case kLibrary:
        return CallLibrary(exchange, error);
    default:
        if (clients.reference.Exchange(exchange.request, kReferencePasses, reply) && reply == exchange.reply)
            return true;
        error = "reference: reply \"" + reply + "\"";
        return false;
    }
}

}  // namespace

bool RunLatencyCase(const Exchange &exchange, int delayMs, int warmup, int count, Clients clients,
                    LatencyCase &result, std::string &error)
{
    result = LatencyCase{exchange.name, delayMs, {}, {}, {}};
    clients.responder.SetDelayMs(delayMs);
    // Indexed by Client, so the order here must follow the enum.
    std::vector<double> *samples[kClientCount] = {&result.floor, &result.library, &result.reference};
    for (int round = 0; round < warmup + count; ++round) {
        for (int k = 0; k < kClientCount; ++k) {
            // Round 0 runs floor, library, reference; round 1 library, reference, floor; round 2
            // reference, floor, library; then it repeats.
            Client client = static_cast<Client>((round + k) % kClientCount);
            double start = NowMs();
            if (!CallOne(client, exchange, clients, error)) {
                error = exchange.name + std::string(" at ") + std::to_string(delayMs) + " ms, " + error;
                return false;
            }
            double elapsed = NowMs() - start;
            // Warmup rounds are checked like the others, but their times are dropped.
            if (round >= warmup) samples[client]->push_back(elapsed);
        }
    }
    return true;
}

}  // namespace zamrel::bench
