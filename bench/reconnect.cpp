/*
 * Measures a card call that has to open a connection first, next to a blocking socket doing the
 * same. Each round provokes a missed reply with Buzzer, then times LibraryCall and FloorCall
 * through TimeOnNewConnection, which uses the responder's connection count to prove that each
 * really connected anew. The samples then go to PrintReconnectTable, which sets them against the
 * library's times on an open connection.
 */
#include "reconnect.h"

#include <cstdio>

#include "floor_client.h"
#include "stats.h"
#include "zamrel.h"

namespace zamrel::bench {

namespace {

// Times `exchange` and checks that it was made on a connection of its own.
bool TimeOnNewConnection(Responder &responder, bool (*call)(const Exchange &, unsigned short, std::string &),
                         const Exchange &exchange, unsigned short port, std::vector<double> &samples,
                         std::string &error)
{
    // Read before the call, so that exactly one connection more afterwards shows that the call
    // opened its own. An unchanged count would mean that an open connection was reused, and the
    // sample would not contain a connect.
    const int connections = responder.Connections();
    const double start = NowMs();
    if (!call(exchange, port, error)) return false;
    samples.push_back(NowMs() - start);
    // The reply came from the connection's own server thread, so the
    // connection has been counted by now.
    if (responder.Connections() == connections + 1) return true;
    error = "the call did not come on one new connection";
    return false;
}

// The client is local, so each call connects afresh, and its destructor closes the socket before
// the caller reads the clock: the time covers connect, exchange and close.
bool FloorCall(const Exchange &exchange, unsigned short port, std::string &error)
{
    BlockingClient client;
    std::string reply;
    if (client.Connect(port) && client.Exchange(exchange.request, exchange.reply.size(), reply) &&
        reply == exchange.reply)
        return true;
    error = "floor: reply \"" + reply + "\"";
    return false;
}

// The port is unused, since the library finds the service by itself; the parameter is there to fit
// the function pointer that TimeOnNewConnection takes.
bool LibraryCall(const Exchange &exchange, unsigned short, std::string &error)
{
    char out[ZAMREL_CARDDATA_BUFSIZE] = {};
    const int result = exchange.callLibrary(out);
    if (result == ZAMREL_OK && exchange.expectedOutput == out) return true;
    error = "library: returned " + std::to_string(result) + " with \"" + out + "\"";
    return false;
}

void PrintRow(const char *name, const std::vector<double> &samples)
{
    const Summary s = Summarize(samples);
    std::printf("%-46s %7.2f %7.2f %7.2f\n", name, s.median, s.p90, s.max);
}

}  // namespace

bool RunReconnectCase(const Exchange &exchange, int count, unsigned short port, Responder &responder,
                      ReconnectCase &result, std::string &error)
{
    result = ReconnectCase{};
    responder.SetDelayMs(0);
    for (int round = 0; round < count; ++round) {
        // The responder answers no buzzer request: the wait runs out.
        const int missed = Buzzer(0, 50);
        // Any other result means the wait did not run out, so the next library call could not be
        // counted on to need a new connection.
        if (missed != ZAMREL_NO_REPLY) {
            error = "Buzzer without a reply returned " + std::to_string(missed);
            return false;
        }
        if (!TimeOnNewConnection(responder, LibraryCall, exchange, port, result.library, error) ||
            !TimeOnNewConnection(responder, FloorCall, exchange, port, result.floor, error)) {
            error = std::string(exchange.name) + " after a missed reply, " + error;
            return false;
        }
    }
    return true;
}

void PrintReconnectTable(const ReconnectCase &c, const std::vector<double> &openLibrary)
{
    std::printf("%-46s %7s %7s %7s\n", "", "median", "p90", "max");
    PrintRow("floor: blocking connect, then the exchange", c.floor);
    PrintRow("library: the call after a missed reply", c.library);
    PrintRow("library: the same call on an open connection", openLibrary);
    // These are differences between summaries, not summaries of differences per round: with
    // medians of 0.30 ms for the floor, 0.45 after a miss and 0.20 open, the rows show +0.15 and
    // +0.25.
    const Summary f = Summarize(c.floor), l = Summarize(c.library), open = Summarize(openLibrary);
    std::printf("%-46s %+7.2f %+7.2f\n", "library after a miss, added to the floor", l.median - f.median,
                l.p90 - f.p90);
    std::printf("%-46s %+7.2f %+7.2f\n", "the reconnect itself (after a miss - open)", l.median - open.median,
                l.p90 - open.p90);
}

}  // namespace zamrel::bench
