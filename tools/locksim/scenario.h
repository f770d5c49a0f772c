// A scenario file: desk commands (desk_commands.h) to replay a situation at
// the front desk, each run at start or when a given request arrives.
//
//   # a comment; blank lines are skipped
//   delay 200                  a command alone runs at start
//   on KR 2: fail 3            runs when the second KR request arrives,
//                              before it is answered
//   on any 5: card none        ... the fifth request of any kind
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desk_commands.h"

namespace locksim {

struct ScenarioStep {
    int line = 0;            // in the file, from 1
    std::string trigger;     // a request command, "any", or empty: at start
    unsigned nth = 0;        // the trigger's count
    std::string text;        // the command as written
    Command command;
};

class Scenario {
public:
    // Reads the whole text; false at the first bad line, with
    // "NAME:LINE: reason". Nothing is run here.
    bool Parse(std::string_view text, const std::string &name, std::string &error);
    // The same from a file.
    bool Load(const std::string &path, std::string &error);

    std::vector<ScenarioStep> AtStart() const;
    // Counts the request and gives the steps it triggers, in file order.
    std::vector<ScenarioStep> OnRequest(std::string_view request);

private:
    std::vector<ScenarioStep> steps_;
    std::map<std::string, unsigned> seen_;  // requests so far, by command
    unsigned seenAny_ = 0;
};

// Runs the scenario's steps at start, and has the server run the others as
// their requests arrive; each step's report goes to `log`. Before
// server.Run(); the scenario must outlive the server's run.
void PlayScenario(Scenario &scenario, LockServer &server, DeskCommands &desk, const LogSink &log);

}  // namespace locksim
