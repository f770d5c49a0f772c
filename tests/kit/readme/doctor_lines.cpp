// Prints the lines `zamrel doctor` gives in the situations the kit README's
// troubleshooting table names, one a line, made by the tool's own text
// functions (tools/cli/doctor_text.cpp), so that the table can be checked
// against them (readme_snippets.py --doctor-lines).
#include <cstdio>
#include <vector>

#include "doctor_text.h"
#include "zamrel.h"

using namespace zamrel_cli;

namespace {

// Builds made-up results of the port, service, program and code page checks, turns each into a
// Finding and prints it through FormatFinding, with two summaries at the end. main itself probes
// nothing: the ports, times and paths are fixed values. Image, Program and Answer fill in the
// check structures that the finding functions take.
PeImage Image(std::uint16_t machine, bool isDll)
{
    PeImage image;
    image.machine = machine;
    image.isDll = isDll;
    return image;
}

// Only the machine types and the presence of the DLL vary; Windows is always given as 64-bit.
// Callers pass 0 as dll when dllFound is false.
ProgramCheck Program(std::uint16_t program, bool dllFound, std::uint16_t dll)
{
    ProgramCheck check;
    check.given = true;
    check.path = "C:\\Desk\\desk.exe";
    check.program = Image(program, false);
    check.windows64 = true;
    check.dllFound = dllFound;
    check.dllPath = "C:\\Desk\\Zamrel.dll";
    check.dllWhere = "beside it";
    check.dll = Image(dll, true);
    return check;
}

ServiceAnswer Answer(int result, const char *type, unsigned ms)
{
    ServiceAnswer answer;
    answer.asked = true;
    answer.result = result;
    answer.type = type;
    answer.ms = ms;
    return answer;
}

}  // namespace

int main()
{
    // The first two entries are used again for the summaries below, so the accepting port must
    // stay first and the refused one second.
    std::vector<Finding> findings = {
        PortFinding({PortState::Accepting}, "127.0.0.1:10086"),
        PortFinding({PortState::Refused}, "127.0.0.1:10086"),
        PortFinding({PortState::NoAnswer, 0, 5000}, "127.0.0.1:10086"),
        ServiceFinding(Answer(0, "F blank card", 1)),
        ServiceFinding(Answer(ZAMREL_NO_REPLY, "", 2011)),
        ServiceFinding(Answer(ZAMREL_FAILED, "", 3)),
        ServiceFinding(Answer(0, "6 guest card", 3)),
        ServiceFinding(Answer(2, "", 3)),
        ProgramFinding(Program(kMachineX64, true, kMachineX86)),
        ProgramFinding(Program(kMachineX86, true, kMachineX64)),
        ProgramFinding(Program(kMachineX64, false, 0)),
        ProgramFinding(Program(kMachineX86, false, 0)),
        ProgramFinding(Program(kMachineX86, true, kMachineX86)),
        ProgramFinding(Program(kMachineX64, true, kMachineX64)),
        CodePageFinding(936),
        CodePageFinding(1252),
        CodePageFinding(65001),
    };
    for (const Finding &finding : findings) std::printf("%s\n", FormatFinding(finding).c_str());
    // Each summary is made from a single finding.
    std::printf("%s\n%s\n", DoctorSummary({findings[0]}).c_str(), DoctorSummary({findings[1]}).c_str());
    return 0;
}
