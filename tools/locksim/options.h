// The simulator's command line.
#pragma once

#include <string>
#include <vector>

#include "lock_service.h"

namespace locksim {

struct Options {
    unsigned short port = 10086;
    Settings settings;
};

enum class Parsed { Run, Help, Error };

// Reads the arguments (without the program name). On Error, `error` says
// what is wrong.
Parsed ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

extern const char kUsage[];

}  // namespace locksim
