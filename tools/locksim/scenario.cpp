/*
 * Parses scenario text into steps and plays them against the desk. Parse cuts the text into lines
 * and ParseStep splits each into an optional trigger and a command, so a bad command is found
 * before any step runs. PlayScenario first applies the steps without a trigger, then hooks
 * OnRequest into the server. The counters that OnRequest raises decide which steps are due, and a
 * successful Parse sets them back to zero.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

#include "options.h"

namespace locksim {

namespace {

constexpr const char kAny[] = "any";

bool KnownTrigger(const std::string &name)
{
    if (name == kAny) return true;
    for (const char *command : kRequestCommands)
        if (name == command) return true;
    return false;
}

// The step of one line that holds something; false with the reason.
bool ParseStep(std::string_view line, ScenarioStep &step, std::string &error)
{
    // With "on KR 2: fail 3" the colon is at index 7, so the trigger text is the four characters
    // "KR 2" and the command is "fail 3" once its leading blank is dropped. The first colon splits
    // the line, so later ones stay in the command.
    std::string_view command = line;
    if (line.compare(0, 3, "on ") == 0) {
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a trigger wants \"on REQUEST N: COMMAND\"";
            return false;
        }
        std::istringstream trigger{std::string(line.substr(3, colon - 3))};
        std::string name, count, extra;
        trigger >> name >> count >> extra;
        long long n = 0;
        if (!KnownTrigger(name)) {
            error = "\"" + name + "\" is no request (KI, KR, KD, KB, GI, GT or any)";
            return false;
        }
        if (!extra.empty() || !ParseNumber(count, 1, kMaxFailCount, n)) {
            error = "a trigger wants \"on " + name + " N:\" with N a count from 1";
            return false;
        }
        step.trigger = name;
        // The cast loses nothing, because ParseNumber has held n between 1 and kMaxFailCount,
        // which is 1000000.
        step.nth = unsigned(n);
        command = line.substr(colon + 1);
    }
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t')) command.remove_prefix(1);
    step.text = std::string(command);
    return ParseCommand(command, step.command, error);
}

}  // namespace

bool Scenario::Parse(std::string_view text, const std::string &name, std::string &error)
{
    // Steps gather in a local list and replace steps_ only when the whole text is good, so a
    // failed Parse leaves the earlier steps and counts as they were.
    std::vector<ScenarioStep> steps;
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so step.line and the error text
        // give the line's place in the file.
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        ScenarioStep step;
        step.line = number;
        std::string reason;
        if (!ParseStep(line, step, reason)) {
            error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        steps.push_back(step);
    }
    steps_ = steps;
    seen_.clear();
    seenAny_ = 0;
    return true;
}

bool Scenario::Load(const std::string &path, std::string &error)
{
    // Binary mode may leave a carriage return at the end of each line; Parse strips it.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path, error);
}

std::vector<ScenarioStep> Scenario::AtStart() const
{
    std::vector<ScenarioStep> due;
    for (const ScenarioStep &s : steps_)
        if (s.trigger.empty()) due.push_back(s);
    return due;
}

std::vector<ScenarioStep> Scenario::OnRequest(std::string_view request)
{
    const std::string command = RequestCommand(request);
    // Both counters rise before the comparison, so counts start at 1. For the requests KR, KI, KR
    // the third call has nthOfAny 3 and nthOfCommand 2, and both "on any 3" and "on KR 2" are due.
    // Steps for the start have nth 0 and so don't match here, even if the command comes out empty.
    const unsigned nthOfAny = ++seenAny_;
    const unsigned nthOfCommand = command == kAny ? 0 : ++seen_[command];
    std::vector<ScenarioStep> due;
    for (const ScenarioStep &s : steps_)
        if ((s.trigger == command && s.nth == nthOfCommand) || (s.trigger == kAny && s.nth == nthOfAny))
            due.push_back(s);
    return due;
}

void PlayScenario(Scenario &scenario, LockServer &server, DeskCommands &desk, const LogSink &log)
{
    // The watcher set below keeps a copy of this lambda after PlayScenario returns, so log is
    // captured by value; desk is a reference and must live as long as the server can call the
    // watcher.
    auto play = [&desk, log](const ScenarioStep &step) {
        std::string source = "script line " + std::to_string(step.line);
        if (!step.trigger.empty()) source += ", on " + step.trigger + " " + std::to_string(step.nth);
        // The command is applied in the loop header, so it runs even when there is no log to
        // report to.
        for (const std::string &line : Report(source, step.text, desk.Apply(step.command)))
            if (log) log(line);
    };
    for (const ScenarioStep &step : scenario.AtStart()) play(step);
    server.WatchRequests([&scenario, play](const std::string &request) {
        for (const ScenarioStep &step : scenario.OnRequest(request)) play(step);
    });
}

}  // namespace locksim
