// locksim: the lock service simulator, as a program.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "desk_commands.h"
#include "journal.h"
#include "lock_server.h"
#include "options.h"
#include "scenario.h"
#ifdef LOCKSIM_WITH_PAGE
#include "web_page.h"
#endif

int main(int argc, char **argv)
{
    using namespace locksim;
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    switch (ParseOptions(args, options, error)) {
    case Parsed::Help:
        std::fputs(Usage().c_str(), stdout);
        return 0;
    case Parsed::Error:
        std::fprintf(stderr, "locksim: %s\n%s", error.c_str(), Usage().c_str());
        return 2;
    case Parsed::Run:
        break;
    }
    Scenario scenario;
    if (!options.scriptFile.empty() && !scenario.Load(options.scriptFile, error)) {
        std::fprintf(stderr, "locksim: %s\n", error.c_str());
        return 2;
    }

    // Every line goes out at once: the log is often read through a pipe. The
    // page shows the same lines.
    Journal journal;
    LogSink say = [&journal](const std::string &line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        journal.Add(line);
    };
    LockServer server(options.settings, say);
    DeskCommands desk(server);

    if (!server.Listen(options.port, error)) {
        std::fprintf(stderr, "locksim: %s\n", error.c_str());
        return 1;
    }
#ifdef LOCKSIM_WITH_PAGE
    WebPage page(server, desk, journal, say);
    if (options.page && !page.Listen(options.pagePort, error)) {
        std::fprintf(stderr, "locksim: %s\n", error.c_str());
        return 1;
    }
#else
    if (options.page) {
        std::fprintf(stderr, "locksim: this build has no page (--http); the Linux build has\n");
        return 2;
    }
#endif
    const Settings &s = options.settings;
    std::printf("locksim: lock service simulator listening on 127.0.0.1:%u\n", unsigned(server.Port()));
    std::printf("locksim: hotel %lu, %s, chip %s%s%s\n", s.hotelId,
                s.cardPresent ? "a blank card on the encoder" : "no card on the encoder", s.chipSerial.c_str(),
                s.delayMs ? (", replies after " + std::to_string(s.delayMs) + " ms").c_str() : "",
                s.silent ? ", never answering" : "");
    if (s.failCount > 0)
        std::printf("locksim: the next %u operation(s) fail with status %d\n", s.failCount, s.failStatus);
#ifdef LOCKSIM_WITH_PAGE
    if (options.page) std::printf("locksim: the desk's page is on http://127.0.0.1:%u/\n", unsigned(page.Port()));
#endif
    std::fflush(stdout);

    PlayScenario(scenario, server, desk, say);

#ifdef LOCKSIM_WITH_PAGE
    std::thread pageThread;
    if (options.page) pageThread = std::thread([&page] { page.Run(); });
#endif

#ifdef SIGTTIN
    // Started in the background of a terminal, it goes on without a console
    // (reading then fails) instead of being stopped.
    std::signal(SIGTTIN, SIG_IGN);
#endif
    // Desk commands from the standard input; at its end the simulator goes on.
    // The thread is left to itself: it may wait for input until the end.
    std::thread([&] {
        std::string line;
        while (std::getline(std::cin, line))
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                for (const std::string &reported : Report("console", line, desk.Run(line))) say(reported);
    }).detach();

    server.Run();
#ifdef LOCKSIM_WITH_PAGE
    page.Stop();
    if (pageThread.joinable()) pageThread.join();
#endif
    return 0;
}
