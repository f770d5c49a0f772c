/*
 * Turns what the doctor's checks measured into the lines the user reads and into one exit status.
 * Each finding function takes the values of one check and returns at the first case that applies,
 * so its later tests rely on the earlier ones having passed. The findings then go through
 * FormatFinding one at a time and, as a list, through DoctorExitStatus, on which DoctorSummary
 * also relies, so the closing line and the status agree. DllSearchFolders and JoinPath serve an
 * earlier step, the search for the DLL a program would load. Nothing here keeps state between
 * calls.
 */
#include "doctor_text.h"

#include "zamrel.h"

namespace zamrel_cli {
namespace {

// Gives a clause without a capital or a full stop, because the callers put it at the end of their
// own sentence and add the stop themselves.
std::string PortHolderHint()
{
    return "see which program holds the port with \"netstat -ano | findstr :" + std::to_string(ZAMREL_SERVICE_PORT) +
           "\"";
}

// The kit's folder for DLLs of a machine, x86 or x64.
std::string KitFolder(std::uint16_t machine) { return machine == kMachineX64 ? "x64" : "x86"; }

// How a program runs, in words: "runs 64-bit (x64)", or for a .NET program
// for any CPU also why.
std::string RunsAs(const ProgramCheck &c, std::uint16_t machine)
{
    std::string text = "runs " + MachineName(machine);
    // A .NET file for any CPU names x86 in its header just like one built for x86, so the machine
    // alone cannot tell them apart and the flags decide. With requires32Bit clear on 64-bit
    // Windows the text ends in "(a .NET program for any CPU, on 64-bit Windows)".
    if (c.program.managed && c.program.ilOnly && c.program.machine == kMachineX86) {
        if (c.program.requires32Bit) text += " (a .NET program for x86, or for any CPU with \"Prefer 32-bit\")";
        else text += std::string(" (a .NET program for any CPU, on ") + (c.windows64 ? "64" : "32") + "-bit Windows)";
    }
    return text;
}

}  // namespace

std::string FormatFinding(const Finding &finding)
{
    // Each tag is padded to six characters, so the texts of all findings start in the same column.
    const char *tag = "";
    switch (finding.verdict) {
    case Verdict::Ok: tag = "[ok]  "; break;
    case Verdict::Warn: tag = "[warn]"; break;
    case Verdict::Fail: tag = "[FAIL]"; break;
    case Verdict::Skipped: tag = "[skip]"; break;
    }
    return std::string(tag) + " " + finding.text;
}

int DoctorExitStatus(const std::vector<Finding> &findings)
{
    // Only Fail counts. A run that gives Ok, Ok, Warn, Skipped, Warn exits with 0, so a new check
    // must use Fail for anything that stops a card call.
    for (const Finding &f : findings)
        if (f.verdict == Verdict::Fail) return 1;
    return 0;
}

std::string DoctorSummary(const std::vector<Finding> &findings)
{
    // Asks DoctorExitStatus instead of looking at the verdicts again, so the sentence cannot
    // contradict the exit status.
    return DoctorExitStatus(findings) == 0 ? "A card call would work."
                                           : "A card call would not work: see the [FAIL] lines above.";
}

Finding PortFinding(const PortProbe &probe, const std::string &address)
{
    const std::string port = "port " + address + ": ";
    switch (probe.state) {
    case PortState::Accepting: return {Verdict::Ok, port + "a program takes connections there."};
    case PortState::Refused:
        return {Verdict::Fail, port + "connection refused: nothing listens there. Start the lock service (the "
                                      "door-lock management software) on this PC, or locksim to test without it."};
    case PortState::NoAnswer:
        // The division drops a part of a second: 5000 ms shows as 5 s, and so would 5900.
        return {Verdict::Fail, port + "no answer to a connection within " + std::to_string(probe.waitedMs / 1000) +
                                   " s: a firewall drops it, or the program that listens takes no connections. "
                                   "Check the firewall, restart the lock service, and " +
                                   PortHolderHint() + "."};
    // Leaves the switch for the return below it, which reports the socket error number.
    case PortState::Error: break;
    }
    return {Verdict::Fail, port + "cannot connect (socket error " + std::to_string(probe.error) +
                               "). Check that this PC's network stack works (the loopback address 127.0.0.1)."};
}

Finding ServiceFinding(const ServiceAnswer &a)
{
    const std::string what = "lock service: ";
    // This must come first: when nothing was asked, the other fields still hold their initial
    // zeros, which would read as a link that opened and a call that succeeded.
    if (!a.asked) return {Verdict::Skipped, what + "not asked, since nothing takes connections on its port."};
    // Tested before the result of the request, which stays 0 when the link did not open and would
    // pass for an answer.
    if (a.openResult != 0)
        return {Verdict::Fail, what + "the library could not open its link (initializeUSB returned " +
                                   std::to_string(a.openResult) + "), although the port took a connection. "
                                   "Restart the lock service and run the doctor again."};
    const std::string ms = std::to_string(a.ms) + " ms";
    const std::string took = " in " + ms;
    // Only ZAMREL_OK goes on to the tests of the type text and the time. The other cases end here,
    // since without success there is no type to judge.
    switch (a.result) {
    case ZAMREL_OK: break;
    case ZAMREL_NO_REPLY:
        return {Verdict::Fail, what + "no reply to a card type request within " + ms +
                                   ": the program on the port does not answer like a lock service (another program "
                                   "holds the port, or the lock service hangs), so every card call would return 1. "
                                   "Restart the lock service, and " +
                                   PortHolderHint() + "."};
    case ZAMREL_FAILED:
        return {Verdict::Fail, what + "answered a card type request" + took +
                                   ", but not the way a lock service does (the library returned 10: a status that "
                                   "is not a number, or a type text longer than 32 characters). Is the program on "
                                   "the port the lock service? " +
                                   PortHolderHint() + "."};
    // Any other number is shown as it is, so that the user can look it up on the lock service's
    // side.
    default:
        return {Verdict::Fail, what + "answered a card type request with its status " + std::to_string(a.result) +
                                   took +
                                   ": it is there, but refused a request that needs no card. Look up that status "
                                   "in the lock service's own window or log."};
    }
    const std::string typeText = "\"" + a.type + "\"";
    // Only the first character is compared, so "F" followed by more text passes. An empty type
    // fails, even though the call itself succeeded.
    if (a.type.empty() || a.type[0] != 'F')
        return {Verdict::Fail, what + "answered a card type request" + took + ", but named the blank card's type " +
                                   typeText + " where a lock service says \"F\" (blank card). Is the program on "
                                   "the port the lock service? " +
                                   PortHolderHint() + "."};
    const std::string answered =
        "answered a card type request" + took + " with " + typeText + " for the blank card text (no card touched)";
    // The limit itself is still quick: 1000 ms gives Ok and 1001 ms gives Warn. A slow answer is
    // an answer all the same, so it leaves the exit status at 0.
    if (a.ms > kSlowAnswerMs)
        return {Verdict::Warn, what + answered +
                                   ", but slowly: the library waits about 2 s for such a request (3 s to read, "
                                   "issue or erase), so a busier moment may run out. Check what keeps the lock "
                                   "service (or this PC) busy."};
    return {Verdict::Ok, what + answered + ", as a lock service does."};
}

Finding OwnWidthFinding(const std::string &toolPath, const PeImage &tool, const std::string &dllPath,
                        const PeImage &dll)
{
    const std::string what = "width: ";
    // Widths can be compared only when both files were read. A file that could not be read or a
    // DLL path that is not known is therefore a Warn, and only a proven mismatch further down is a
    // Fail.
    if (!tool.problem.empty())
        return {Verdict::Warn, what + "this zamrel.exe (" + toolPath + ") " + tool.problem + "."};
    const std::string self = "this zamrel.exe is " + MachineName(tool.machine);
    // An empty path comes with a default PeImage from the caller, so this has to be settled before
    // the fields of dll are looked at.
    if (dllPath.empty()) return {Verdict::Warn, what + self + "; which Zamrel.dll it loaded cannot be told."};
    if (!dll.problem.empty())
        return {Verdict::Warn, what + self + "; the Zamrel.dll it loaded (" + dllPath + ") " + dll.problem + "."};
    if (dll.machine != tool.machine)
        return {Verdict::Fail, what + self + ", but the Zamrel.dll it loaded (" + dllPath + ") is " +
                                   MachineName(dll.machine) + ". Use the zamrel.exe and Zamrel.dll of one kit folder."};
    return {Verdict::Ok, what + self + " and loaded the " + MachineName(dll.machine) + " Zamrel.dll " + dllPath +
                             "; a front-desk program needs the Zamrel.dll of its own width (the kit's x86 or x64)."};
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    // An empty folder gives the bare name, because a backslash before it would point to the root
    // of the drive. "C:\" and "Zamrel.dll" join to "C:\Zamrel.dll" without a second backslash.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

std::vector<SearchFolder> DllSearchFolders(const std::string &programFolder, const std::string &systemFolder,
                                           const std::string &windowsFolder, const std::string &pathVariable)
{
    // The order matters: the caller takes the first folder that holds the DLL and stops, so moving
    // an entry can change which DLL the doctor reports on.
    std::vector<SearchFolder> folders = {
        {programFolder, "beside it"},
        {systemFolder, "in the system folder"},
        {JoinPath(windowsFolder, "System"), "in the 16-bit system folder"},
        {windowsFolder, "in the Windows folder"},
    };
    std::string::size_type start = 0;
    // With "A;B" the passes start at 0 and 2, and the next start, 4, lies past the size of 3 and
    // ends the loop. Running while start equals the size gives an empty variable one harmless
    // pass, whose empty entry is dropped below.
    while (start <= pathVariable.size()) {
        std::string::size_type end = pathVariable.find(';', start);
        if (end == std::string::npos) end = pathVariable.size();
        std::string folder = pathVariable.substr(start, end - start);
        // The size test keeps a lone quote, which is both front and back, from being cut to a
        // negative length.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        // An empty entry, as between the semicolons of "A;;B", is left out; joined with the DLL's
        // name it would mean the current folder.
        if (!folder.empty()) folders.push_back({folder, "in a folder on PATH"});
        start = end + 1;
    }
    return folders;
}

Finding ProgramFinding(const ProgramCheck &c)
{
    const std::string what = "program: ";
    if (!c.given)
        return {Verdict::Skipped, what + "none given. To check a front-desk program and the Zamrel.dll it would "
                                         "load, run: zamrel doctor --program PATH\\TO\\PROGRAM.EXE"};
    if (!c.program.problem.empty()) return {Verdict::Fail, what + c.path + " " + c.program.problem + "."};
    // The same call with the same arguments chose the system folder for the DLL search, so the
    // text and the search speak of the same width.
    std::uint16_t machine = ProcessMachine(c.program, c.windows64);
    const std::string runs = what + c.path + " " + RunsAs(c, machine);
    // Must come before KitFolder is used, which answers "x86" for every machine other than x64.
    if (machine != kMachineX86 && machine != kMachineX64)
        return {Verdict::Fail, runs + ", and the kit has a Zamrel.dll for x86 and x64 programs only. Use an x86 or "
                                      "x64 build of the program."};
    const std::string kitDll = "the kit's " + KitFolder(machine) + "\\Zamrel.dll";
    if (!c.dllFound)
        return {Verdict::Fail, runs + ", but no Zamrel.dll lies beside it or on its search path, so it cannot "
                                      "load the library (error 126, module not found). Copy " +
                                   kitDll + " beside it."};
    const std::string dll = "the Zamrel.dll it would load (" + c.dllWhere + ": " + c.dllPath + ")";
    // A DLL that cannot be read has no machine to compare, so its problem is reported before the
    // width test.
    if (!c.dll.problem.empty())
        return {Verdict::Fail, runs + ", but " + dll + " " + c.dll.problem + ". Put " + kitDll + " there."};
    // Compares with the machine the process runs as, not with the one in the program's header: a
    // .NET program for any CPU can name x86 there and still run as x64, and then needs the x64
    // DLL.
    if (c.dll.machine != machine)
        return {Verdict::Fail, runs + ", but " + dll + " is " + MachineName(c.dll.machine) +
                                   ": it cannot load it (\"bad image format\", error 193). Put " + kitDll +
                                   " there instead."};
    return {Verdict::Ok, runs + "; " + dll + " is " + MachineName(c.dll.machine) + " as well."};
}

// Gives Ok or Warn but not Fail: the code page decides how texts look, not whether a card call
// works.
Finding CodePageFinding(unsigned codePage)
{
    const std::string what = "code page: " + std::to_string(codePage);
    if (codePage == ZAMREL_CODEPAGE)
        return {Verdict::Ok, what + " (Simplified Chinese, GBK), the lock service's own: its Chinese texts, such as "
                                    "card type names, show as they are."};
    // Begins with a comma because it continues the line so far, as in "code page: 1252, not 936:
    // ...". Both warnings below share it.
    const std::string whyGarbled =
        ", not 936: the lock service's Chinese texts (card type names) are GBK (code page 936) and show garbled in "
        "programs that take 8-bit texts in this PC's code page. ";
    const std::string convert =
        "convert them from code page 936 (MultiByteToWideChar(936, ...)). Card calls work either way.";
    // UTF-8 has its own branch because here a different Windows setting is the one to change.
    if (codePage == 65001)
        return {Verdict::Warn, what + " (UTF-8: \"Beta: Use Unicode UTF-8 for worldwide language support\" is on)" +
                                   whyGarbled + "Turn that setting off, or " + convert};
    return {Verdict::Warn, what + whyGarbled +
                               "Set \"Language for non-Unicode programs\" to Chinese (Simplified, PRC), or " + convert};
}

}  // namespace zamrel_cli
