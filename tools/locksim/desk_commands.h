// The commands a person at the desk gives the simulator while it runs, one
// line of text each: typed at the console, read from a scenario file or sent
// by the page. One parser and one interpreter serve all three, so a command
// means the same wherever it comes from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lock_server.h"

namespace locksim {

struct Command {
    enum class Kind { Help, CardNone, CardBlank, CardGuest, CardRaw, Fail, Delay, Silent, Close, State };
    Kind kind = Kind::Help;
    std::string cardText;            // CardRaw
    unsigned char lockNo[3] = {};    // CardGuest, as ParseLockNo gives it
    CardTime checkOut{};             // CardGuest
    unsigned generation = 1;         // CardGuest
    int status = 0;                  // Fail
    unsigned count = 0;              // Fail: operations (0: none more)
    unsigned delayMs = 0;            // Delay
    bool silent = false;             // Silent
};

// One command line to a command. False, with the reason, when it is not one.
bool ParseCommand(std::string_view line, Command &command, std::string &error);

// What running a command gave: what changed (or what was asked for), or,
// when !ok, what is wrong; nothing changed then.
struct Outcome {
    bool ok;
    std::string text;
};

class DeskCommands {
public:
    explicit DeskCommands(LockServer &server) : server_(server) {}

    Outcome Run(std::string_view line);
    Outcome Apply(const Command &command);

private:
    LockServer &server_;
};

// The log lines of a command run from `source` ("console", "page", ...):
// "SOURCE: COMMAND -> WHAT CHANGED", or the error; a longer text follows its
// first line indented.
std::vector<std::string> Report(const std::string &source, std::string_view line, const Outcome &outcome);

// The card on the encoder in one line: "none on the encoder", or its
// decoded facts.
std::string DescribeCard(const std::string &card);

extern const std::string kCommandHelp;

}  // namespace locksim
