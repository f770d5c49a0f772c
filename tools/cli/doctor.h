// zamrel doctor: checks, on the PC where it runs, whether a card call can
// work, and prints one line per check (doctor_text.h says what each means).
#pragma once

#include <string>

namespace zamrel_cli {

// Runs every check in order; programPath is the front-desk program to check
// (empty: none). Gives the exit status: 0 when a card call would work.
int RunDoctor(const std::string &programPath);

}  // namespace zamrel_cli
