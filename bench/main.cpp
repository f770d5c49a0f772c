// zamrel_bench: how long a card call of Zamrel.dll takes beyond the lock
// service's own time, and what its wait costs in CPU, each measured side by
// side with a plain blocking socket (the floor) and with a busy-polling wait
// (the reference the library must beat); and what a missed reply costs the
// call after it, which opens a new connection. See README.md, "Benchmark".
//
//   zamrel_bench [--count N] [--cpu-seconds S] [--sync] [--quick]
//
// --sync: bench/run.sh is on the other end of standard input and output and
// measures the wineserver's CPU (see cpu_wait.h). --quick: a few calls only,
// to show that every part still runs; its timings mean nothing.
// Exit status: 0 when every call got the right answer (whatever the targets
// say), 1 when something did not work.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_wait.h"
#include "exchange.h"
#include "floor_client.h"
#include "latency.h"
#include "reconnect.h"
#include "reference_wait.h"
#include "report.h"
#include "responder.h"
#include "stats.h"
#include "zamrel.h"

using namespace zamrel::bench;

namespace {

constexpr unsigned short kServicePort = ZAMREL_SERVICE_PORT;  // where Zamrel looks for the lock service
constexpr int kDelaysMs[] = {0, 5, 37};

struct Options {
    int count = 200;
    int warmup = 5;
    int reconnects = 10;  // each costs a missed reply's full wait, about 2 s
    double cpuSeconds = 3;
    bool sync = false;
    bool quick = false;
};

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--count" && i + 1 < argc) {
            options.count = std::atoi(argv[++i]);
        } else if (arg == "--cpu-seconds" && i + 1 < argc) {
            options.cpuSeconds = std::atof(argv[++i]);
        } else if (arg == "--sync") {
            options.sync = true;
        } else if (arg == "--quick") {
            options.quick = true;
            options.count = 3;
            options.warmup = 1;
            options.reconnects = 1;
            options.cpuSeconds = 0.3;
        } else {
            return false;
        }
    }
    return options.count > 0 && options.cpuSeconds > 0;
}

const char *WineVersion()
{
    using Version = const char *(__cdecl *)();
    auto version = reinterpret_cast<Version>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    return version ? version() : nullptr;
}

int Fail(const std::string &what)
{
    std::printf("ERROR: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zamrel_bench [--count N] [--cpu-seconds S] [--sync] [--quick]\n");
        return 2;
    }
    const char *wine = WineVersion();
    std::printf("Zamrel card call benchmark: %d calls per client and case%s; %s\n", options.count,
                options.quick ? " (quick run: timings mean nothing)" : "",
                wine ? (std::string("Wine ") + wine).c_str() : "Windows");
    std::fflush(stdout);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail("WSAStartup");
    Responder responder;
    if (!responder.Start(kServicePort)) return Fail("cannot listen on " ZAMREL_SERVICE_HOST ":" + std::to_string(kServicePort));
    if (initializeUSB(0) != 0) return Fail("initializeUSB did not connect");
    BlockingClient floor;
    PollingClient reference;
    if (!floor.Connect(kServicePort) || !reference.Connect(kServicePort)) return Fail("cannot connect the clients");

    std::vector<LatencyCase> cases;
    for (const Exchange &exchange : {CardTypeExchange(), CardIdExchange()}) {
        for (int delay : kDelaysMs) {
            LatencyCase result;
            std::string error;
            if (!RunLatencyCase(exchange, delay, options.warmup, options.count, {responder, floor, reference},
                                result, error))
                return Fail(error);
            cases.push_back(result);
        }
    }
    std::printf("\nRound trip of one card call in ms, the lock service answering after the delay shown\n");
    PrintLatencyTable(cases);
    std::fflush(stdout);

    ReconnectCase reconnect;
    std::string error;
    if (!RunReconnectCase(CardIdExchange(), options.reconnects, kServicePort, responder, reconnect, error))
        return Fail(error);
    std::printf("\nCard call right after a missed reply, which opens a new connection first (%s, calls: %d), in ms\n",
                CardIdExchange().name, options.reconnects);
    std::vector<double> open;  // the same call on an open connection, answered at once
    for (const LatencyCase &c : cases)
        if (c.call == CardIdExchange().name && c.delayMs == 0) open = c.library;
    PrintReconnectTable(reconnect, open);
    std::fflush(stdout);

    // No answers from here on: every wait runs to its end.
    responder.SetDelayMs(-1);
    CpuPhases phases;
    phases.idle = MeasureCpu(options.sync, [&] { Sleep(static_cast<DWORD>(options.cpuSeconds * 1000)); });
    int readCard = -1;
    char cardData[ZAMREL_CARDDATA_BUFSIZE] = {};
    phases.library = MeasureCpu(options.sync, [&] { readCard = ReadCard(0, cardData); });
    if (readCard != ZAMREL_NO_REPLY || std::strcmp(cardData, ZAMREL_BLANK_CARD) != 0)
        return Fail("ReadCard without a reply returned " + std::to_string(readCard) + " with \"" + cardData + "\"");
    bool referenceReplied = true;
    phases.reference = MeasureCpu(options.sync, [&] {
        std::string reply;
        referenceReplied = reference.Exchange("KI|", static_cast<unsigned>(options.cpuSeconds * 100), reply);
    });
    if (referenceReplied) return Fail("the reference wait got a reply that was never sent");

    std::printf("\nCPU while waiting with no reply, in %% of one core (CPU time / wall time)\n");
    PrintCpuTable(phases);
    std::printf("\nTargets (from this run's own numbers)%s\n",
                options.quick ? ", not meaningful in a quick run" : "");
    int failed = PrintTargets(cases, phases);
    std::printf("%d of 5 targets met\n", 5 - failed);
    return 0;
}
