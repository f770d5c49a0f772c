// What `zamrel doctor` makes of what it found: one line per check, saying
// what is there and what to do about it, and the exit status. No Windows
// calls here (those are in doctor.cpp), so it builds and is tested anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"

namespace zamrel_cli {

enum class Verdict {
    Ok,
    Warn,     // card calls work, but something is worth knowing
    Fail,     // a card call would not work
    Skipped,  // not checked (an earlier check failed, or nothing was asked)
};

struct Finding {
    Verdict verdict;
    std::string text;
};

// "[ok]   text", "[FAIL] text", ...
std::string FormatFinding(const Finding &finding);

// 0 when no check failed, that is when a card call would work; 1 otherwise.
int DoctorExitStatus(const std::vector<Finding> &findings);
// The closing line.
std::string DoctorSummary(const std::vector<Finding> &findings);

// Whether anything takes connections on the lock service's port.
enum class PortState { Accepting, Refused, NoAnswer, Error };
struct PortProbe {
    PortState state;
    int error = 0;          // the socket error, for PortState::Error
    unsigned waitedMs = 0;  // how long it waited, for PortState::NoAnswer
};
Finding PortFinding(const PortProbe &probe, const std::string &address);

// Answers at or below this many ms count as quick. The library waits about
// 2 s for the card type, so one answer slower than half of that leaves
// little room at a busier moment.
constexpr unsigned kSlowAnswerMs = 1000;

// The card type of the blank card text, asked through the library.
struct ServiceAnswer {
    bool asked = false;   // false: the port check failed, nothing was asked
    int openResult = 0;   // initializeUSB
    int result = 0;       // GetCardTypeByCardDataStr
    std::string type;     // its card type text
    unsigned ms = 0;      // how long GetCardTypeByCardDataStr took
};
Finding ServiceFinding(const ServiceAnswer &answer);

// The width of this tool and of the Zamrel.dll it loaded.
Finding OwnWidthFinding(const std::string &toolPath, const PeImage &tool, const std::string &dllPath,
                        const PeImage &dll);

// Where Windows looks for a DLL a program loads by name, in order, for a
// program started in its own folder (so the current folder is its own).
struct SearchFolder {
    std::string folder;
    std::string where;  // "beside it", "in the system folder", ...
};
std::vector<SearchFolder> DllSearchFolders(const std::string &programFolder, const std::string &systemFolder,
                                           const std::string &windowsFolder, const std::string &pathVariable);
// folder + "\" + name.
std::string JoinPath(const std::string &folder, const std::string &name);

// A front-desk program and the Zamrel.dll it would load.
struct ProgramCheck {
    bool given = false;  // --program was given
    std::string path;
    PeImage program;
    bool windows64 = false;
    bool dllFound = false;
    std::string dllPath;
    std::string dllWhere;  // SearchFolder::where
    PeImage dll;
};
Finding ProgramFinding(const ProgramCheck &check);

// The system code page (GetACP) against the lock service's texts (936).
Finding CodePageFinding(unsigned codePage);

}  // namespace zamrel_cli
