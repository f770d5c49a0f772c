// The simulator's command line.
#pragma once

#include <string>
#include <vector>

#include "../command_line.h"
#include "lock_service.h"
#include "zamrel.h"

namespace locksim {

struct Options {
    unsigned short port = ZAMREL_SERVICE_PORT;
    Settings settings;
    std::string scriptFile;          // empty: none
    bool page = false;               // --http
    unsigned short pagePort = 0;
};

// Limits of --delay and --fail-count, and of the commands that set them.
constexpr long long kMaxDelayMs = 600000;
constexpr long long kMaxFailCount = 1000000;

enum class Parsed { Run, Help, Error };

// Reads the arguments (without the program name). On Error, `error` says
// what is wrong.
Parsed ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// The usage text, from the same table as the parser.
std::string Usage();

using zamrel_tools::ParseNumber;

}  // namespace locksim
