// What the doctor makes of what it found: the verdict of each check, what
// its line tells the reader to do, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/doctor_text.h"
#include "zamrel.h"

namespace zamrel_cli {
namespace {

// Holds the doctor's text functions to their verdicts, exit status and wording, using results
// filled in by hand instead of probed. The table tests turn each row into a Finding, compare its
// verdict, then look for a few telling phrases with Says, a case-sensitive substring search, so
// the rest of a sentence can be reworded without breaking a test. Native, DotNet and Damaged build
// the PE images that the width tests compare. No state passes from one test to another.
bool Says(const Finding &f, const std::string &words) { return f.text.find(words) != std::string::npos; }

// One Fail anywhere in the list gives status 1, wherever it stands. Warn and Skipped leave it at
// 0, and so does an empty list.
TEST(DoctorExitStatus, OnlyAFailedCheckStopsACardCall)
{
    const struct {
        std::vector<Verdict> verdicts;
        int status;
    } cases[] = {
        {{}, 0},
        {{Verdict::Ok, Verdict::Ok}, 0},
        {{Verdict::Ok, Verdict::Warn, Verdict::Skipped}, 0},
        {{Verdict::Ok, Verdict::Fail, Verdict::Ok}, 1},
        {{Verdict::Fail, Verdict::Skipped, Verdict::Warn}, 1},
    };
    for (const auto &c : cases) {
        std::vector<Finding> findings;
        for (Verdict v : c.verdicts) findings.push_back({v, "x"});
        EXPECT_EQ(DoctorExitStatus(findings), c.status) << c.verdicts.size();
        // The summary has to carry this phrase exactly when the status is not 0, so that a script
        // reading the status and a person reading the text learn the same thing.
        EXPECT_EQ(DoctorSummary(findings).find("would not work") != std::string::npos, c.status != 0);
    }
}

// The texts start in one column, whatever the verdict.
TEST(FormatFinding, TagsAreOneWidth)
{
    for (Verdict v : {Verdict::Ok, Verdict::Warn, Verdict::Fail, Verdict::Skipped}) {
        std::string line = FormatFinding({v, "port is fine"});
        // Seven is the length of "[FAIL] ": two brackets, four letters and a space. A tag with a
        // shorter word has to be padded to that width.
        EXPECT_EQ(line.find("port is fine"), 7u) << line;
        EXPECT_EQ(line[0], '[') << line;
    }
    EXPECT_EQ(FormatFinding({Verdict::Fail, "x"}), "[FAIL] x");
}

TEST(PortFinding, RefusedAndNoAnswerAreToldApart)
{
    const std::string address = "127.0.0.1:10086";
    // A probe is filled in the order state, socket error, milliseconds waited; members left out
    // keep their defaults. So {NoAnswer, 0, 5000} must be told as "5 s", and {Error, 10050} as
    // "socket error 10050".
    const struct {
        PortProbe probe;
        Verdict verdict;
        std::vector<std::string> says;
    } cases[] = {
        {{PortState::Accepting}, Verdict::Ok, {"127.0.0.1:10086", "takes connections"}},
        {{PortState::Refused}, Verdict::Fail, {"refused", "Start the lock service", "locksim"}},
        {{PortState::NoAnswer, 0, 5000}, Verdict::Fail, {"no answer", "5 s", "firewall", "netstat -ano"}},
        {{PortState::Error, 10050}, Verdict::Fail, {"socket error 10050"}},
    };
    for (const auto &c : cases) {
        Finding f = PortFinding(c.probe, address);
        EXPECT_EQ(f.verdict, c.verdict) << f.text;
        for (const std::string &words : c.says) EXPECT_TRUE(Says(f, words)) << words << " in: " << f.text;
    }
}

TEST(ServiceFinding, AnswersOfALockServiceAndOthers)
{
    // openResult keeps its default, which has to count as an opened link: the rows built here
    // expect their verdict to come from result, type and ms alone.
    auto answer = [](int result, const char *type, unsigned ms) {
        ServiceAnswer a;
        a.asked = true;
        a.result = result;
        a.type = type;
        a.ms = ms;
        return a;
    };
    ServiceAnswer notAsked;
    // The result is 0 here too, so this row shows that a failed opening is judged before the
    // answer's own fields. The empty type would also fail, but with another text.
    ServiceAnswer notOpened = answer(0, "", 0);
    notOpened.openResult = ZAMREL_NO_REPLY;
    // The limit for a slow answer is inclusive: kSlowAnswerMs itself is Ok, one millisecond more
    // is Warn. A result of 0 is not enough for Ok, as the type must also begin with F; "6 guest
    // card" fails although the call succeeded. The type is quoted byte for byte, so code page 936
    // text must come through unconverted.
    const struct {
        const char *name;
        ServiceAnswer answer;
        Verdict verdict;
        std::vector<std::string> says;
    } cases[] = {
        {"not asked", notAsked, Verdict::Skipped, {"not asked"}},
        {"link not opened", notOpened, Verdict::Fail, {"initializeUSB returned 1"}},
        {"quick", answer(0, "F blank card", 12), Verdict::Ok, {"12 ms", "\"F blank card\"", "no card touched"}},
        {"Chinese type text", answer(0, "F\xbf\xd5\xb0\xd7\xbf\xa8", 3), Verdict::Ok,
         {"\"F\xbf\xd5\xb0\xd7\xbf\xa8\""}},
        {"just quick enough", answer(0, "F", kSlowAnswerMs), Verdict::Ok, {}},
        {"slow", answer(0, "F blank card", kSlowAnswerMs + 1), Verdict::Warn, {"slowly", "about 2 s"}},
        {"another type", answer(0, "6 guest card", 5), Verdict::Fail, {"\"6 guest card\"", "\"F\""}},
        {"no type", answer(0, "", 5), Verdict::Fail, {"\"\"", "\"F\""}},
        {"no reply", answer(ZAMREL_NO_REPLY, "", 2012), Verdict::Fail, {"no reply", "2012 ms", "return 1", "netstat"}},
        {"not a lock service's reply", answer(ZAMREL_FAILED, "", 4), Verdict::Fail, {"returned 10"}},
        {"a status", answer(7, "", 4), Verdict::Fail, {"status 7", "lock service's own"}},
        {"a negative status", answer(-3, "", 4), Verdict::Fail, {"status -3"}},
    };
    for (const auto &c : cases) {
        Finding f = ServiceFinding(c.answer);
        EXPECT_EQ(f.verdict, c.verdict) << c.name << ": " << f.text;
        // An empty list, as in "just quick enough", leaves the verdict as the only check on that
        // row.
        for (const std::string &words : c.says)
            EXPECT_TRUE(Says(f, words)) << c.name << ": " << words << " in: " << f.text;
    }
}

// The .NET flags and the problem text keep their defaults, so the image counts as readable machine
// code that runs at the width it was built for.
PeImage Native(std::uint16_t machine, bool dll = false)
{
    PeImage image;
    image.machine = machine;
    image.isDll = dll;
    return image;
}

// A .NET program for any CPU carries the x86 machine code in its header, so the machine alone does
// not tell its width. With requires32Bit false it runs as x64 on 64-bit Windows and as x86 on
// 32-bit Windows; with true it stays x86 on both.
PeImage DotNet(bool requires32Bit)
{
    PeImage image = Native(kMachineX86);
    image.managed = image.ilOnly = true;
    image.requires32Bit = requires32Bit;
    return image;
}

// A problem text that is not empty marks the image as unreadable. The machine is left at its
// default, so a finding must look at the problem before it compares widths.
PeImage Damaged(const char *problem)
{
    PeImage image;
    image.problem = problem;
    return image;
}

TEST(OwnWidthFinding, NamesTheLoadedDllAndItsWidth)
{
    Finding ok = OwnWidthFinding("C:\\kit\\x64\\zamrel.exe", Native(kMachineX64), "C:\\kit\\x64\\Zamrel.dll",
                                 Native(kMachineX64, true));
    EXPECT_EQ(ok.verdict, Verdict::Ok) << ok.text;
    EXPECT_TRUE(Says(ok, "64-bit (x64) Zamrel.dll C:\\kit\\x64\\Zamrel.dll")) << ok.text;

    // An unreadable DLL file is only a Warn here, while ProgramFinding answers Fail for a damaged
    // one. The problem text is placed straight after the path, so each such text must read as the
    // rest of a sentence, like "cannot be opened".
    Finding unreadable = OwnWidthFinding("C:\\kit\\x86\\zamrel.exe", Native(kMachineX86), "C:\\kit\\x86\\Zamrel.dll",
                                         Damaged("cannot be opened"));
    EXPECT_EQ(unreadable.verdict, Verdict::Warn) << unreadable.text;
    EXPECT_TRUE(Says(unreadable, "C:\\kit\\x86\\Zamrel.dll) cannot be opened")) << unreadable.text;
}

TEST(DllSearchFolders, WindowsOrderThenEachFolderOnPath)
{
    // The PATH text splits into five pieces, two of them empty. The empty ones are dropped, the
    // quotes around "C:\B C" are removed, and the closing backslash of "C:\D\" is kept. With the
    // four fixed folders, of which the 16-bit one is derived from the Windows folder, that makes
    // seven.
    std::vector<SearchFolder> folders =
        DllSearchFolders("C:\\Desk", "C:\\Windows\\SysWOW64", "C:\\Windows", "C:\\A;;\"C:\\B C\";C:\\D\\;");
    const char *const expected[][2] = {
        {"C:\\Desk", "beside it"},
        {"C:\\Windows\\SysWOW64", "in the system folder"},
        {"C:\\Windows\\System", "in the 16-bit system folder"},
        {"C:\\Windows", "in the Windows folder"},
        {"C:\\A", "in a folder on PATH"},
        {"C:\\B C", "in a folder on PATH"},
        {"C:\\D\\", "in a folder on PATH"},
    };
    // This has to be an ASSERT: with more folders than expected, the loop below would read past
    // the end of the array.
    ASSERT_EQ(folders.size(), sizeof expected / sizeof expected[0]);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(folders[i].folder, expected[i][0]) << i;
        EXPECT_EQ(folders[i].where, expected[i][1]) << i;
    }
    EXPECT_EQ(DllSearchFolders("C:\\Desk", "S", "W", "").size(), 4u);
    // The separator is added only where it is missing, which matters because folders from PATH
    // keep a closing backslash.
    EXPECT_EQ(JoinPath("C:\\D\\", "Zamrel.dll"), "C:\\D\\Zamrel.dll");
    EXPECT_EQ(JoinPath("C:\\D", "Zamrel.dll"), "C:\\D\\Zamrel.dll");
}

TEST(ProgramFinding, TheProgramAndItsDllMustBeOfOneWidth)
{
    // A null dll stands for a search that found none: dllFound and the dll fields then keep their
    // defaults.
    auto check = [](PeImage program, bool windows64, const PeImage *dll) {
        ProgramCheck c;
        c.given = true;
        c.path = "C:\\Desk\\front.exe";
        c.program = program;
        c.windows64 = windows64;
        if (dll) {
            c.dllFound = true;
            c.dllPath = "C:\\Desk\\Zamrel.dll";
            c.dllWhere = "beside it";
            c.dll = *dll;
        }
        return c;
    };
    const PeImage x86Dll = Native(kMachineX86, true), x64Dll = Native(kMachineX64, true);
    const PeImage damagedDll = Damaged("does not start with \"MZ\"");
    ProgramCheck none;
    // What counts is the width the program runs at, not the one in its header. DotNet(false) with
    // the x86 DLL fails on 64-bit Windows, where it runs as x64, and passes on 32-bit Windows. The
    // advice names the kit folder that fits the program: an x64 program that meets an x86 DLL is
    // sent to x64\Zamrel.dll.
    const struct {
        const char *name;
        ProgramCheck check;
        Verdict verdict;
        std::vector<std::string> says;
    } cases[] = {
        {"none given", none, Verdict::Skipped, {"--program"}},
        {"x86 with x86", check(Native(kMachineX86), true, &x86Dll), Verdict::Ok,
         {"runs 32-bit (x86)", "beside it: C:\\Desk\\Zamrel.dll", "is 32-bit (x86) as well"}},
        {"x64 with x64", check(Native(kMachineX64), true, &x64Dll), Verdict::Ok, {"runs 64-bit (x64)"}},
        {"x64 with x86", check(Native(kMachineX64), true, &x86Dll), Verdict::Fail,
         {"is 32-bit (x86)", "error 193", "the kit's x64\\Zamrel.dll"}},
        {"x86 with x64", check(Native(kMachineX86), true, &x64Dll), Verdict::Fail,
         {"is 64-bit (x64)", "the kit's x86\\Zamrel.dll"}},
        {".NET any CPU with x86 on 64-bit Windows", check(DotNet(false), true, &x86Dll), Verdict::Fail,
         {"runs 64-bit (x64)", "any CPU", "the kit's x64\\Zamrel.dll"}},
        {".NET any CPU with x86 on 32-bit Windows", check(DotNet(false), false, &x86Dll), Verdict::Ok,
         {"runs 32-bit (x86)", "32-bit Windows"}},
        {".NET prefer 32-bit with x86", check(DotNet(true), true, &x86Dll), Verdict::Ok, {"Prefer 32-bit"}},
        {"ARM64", check(Native(kMachineArm64), true, &x64Dll), Verdict::Fail, {"runs 64-bit (ARM64)", "x86 and x64"}},
        {"no DLL", check(Native(kMachineX64), true, nullptr), Verdict::Fail,
         {"no Zamrel.dll", "error 126", "the kit's x64\\Zamrel.dll beside it"}},
        {"damaged DLL", check(Native(kMachineX86), true, &damagedDll), Verdict::Fail,
         {"C:\\Desk\\Zamrel.dll) does not start with \"MZ\"", "the kit's x86\\Zamrel.dll"}},
        {"not a program", check(Damaged("does not start with \"MZ\""), true, nullptr), Verdict::Fail,
         {"C:\\Desk\\front.exe does not start"}},
    };
    for (const auto &c : cases) {
        Finding f = ProgramFinding(c.check);
        EXPECT_EQ(f.verdict, c.verdict) << c.name << ": " << f.text;
        for (const std::string &words : c.says)
            EXPECT_TRUE(Says(f, words)) << c.name << ": " << words << " in: " << f.text;
    }
}

TEST(CodePageFinding, OnlyTheLockServicesCodePageShowsItsTextsAsTheyAre)
{
    Finding chinese = CodePageFinding(ZAMREL_CODEPAGE);
    EXPECT_EQ(chinese.verdict, Verdict::Ok) << chinese.text;
    for (unsigned codePage : {1252u, 437u, 65001u}) {
        Finding f = CodePageFinding(codePage);
        EXPECT_EQ(f.verdict, Verdict::Warn) << f.text;
        // Either wording will do, "1252, not 936" or "65001 (UTF-8", but both must name the code
        // page that was found.
        EXPECT_TRUE(Says(f, std::to_string(codePage) + ", not 936") || Says(f, std::to_string(codePage) + " (UTF-8"))
            << f.text;
        EXPECT_TRUE(Says(f, "MultiByteToWideChar(936")) << f.text;
    }
    // The loop accepts both wordings for any page, so this line ties the UTF-8 one to 65001.
    EXPECT_TRUE(Says(CodePageFinding(65001), "UTF-8"));
    EXPECT_TRUE(Says(CodePageFinding(1252), "Language for non-Unicode programs"));
}

}  // namespace
}  // namespace zamrel_cli
