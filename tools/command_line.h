// Numbers on a command line, read alike by the simulator and the
// command-line tool.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zamrel_tools {

// A decimal number from low to high, with nothing after it (leading blanks
// and a sign pass, as strtoll takes them). False otherwise; `value` is then
// left as it was.
inline bool ParseNumber(const std::string &text, long long low, long long high, long long &value)
{
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    value = n;
    return true;
}

}  // namespace zamrel_tools
