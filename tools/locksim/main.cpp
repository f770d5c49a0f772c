// locksim: the lock service simulator, as a program.
#include <cstdio>
#include <string>
#include <vector>

#include "lock_server.h"
#include "options.h"

int main(int argc, char **argv)
{
    using namespace locksim;
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    switch (ParseOptions(args, options, error)) {
    case Parsed::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case Parsed::Error:
        std::fprintf(stderr, "locksim: %s\n%s", error.c_str(), kUsage);
        return 2;
    case Parsed::Run:
        break;
    }

    // Every line goes out at once: the log is often read through a pipe.
    LockServer server(options.settings, [](const std::string &line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!server.Listen(options.port, error)) {
        std::fprintf(stderr, "locksim: %s\n", error.c_str());
        return 1;
    }
    const Settings &s = options.settings;
    std::printf("locksim: lock service simulator listening on 127.0.0.1:%u\n", unsigned(server.Port()));
    std::printf("locksim: hotel %lu, %s, chip %s%s%s\n", s.hotelId,
                s.cardPresent ? "a blank card on the encoder" : "no card on the encoder", s.chipSerial.c_str(),
                s.delayMs ? (", replies after " + std::to_string(s.delayMs) + " ms").c_str() : "",
                s.silent ? ", never answering" : "");
    if (s.failCount > 0)
        std::printf("locksim: the next %u operation(s) fail with status %d\n", s.failCount, s.failStatus);
    std::fflush(stdout);
    server.Run();
    return 0;
}
