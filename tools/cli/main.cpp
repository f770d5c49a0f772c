// zamrel: the Zamrel library from the command line. Each subcommand is one
// or two library calls; the output says what came back.
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../command_line.h"
#include "card_facts.h"
#include "cli_text.h"
#include "doctor.h"
#include "core/card_data.h"
#include "zamrel.h"

namespace {

using namespace zamrel_cli;
using namespace zamrel_tools;

// This is a printf format with a single %s, which PrintUsage fills with the address. A percent
// sign added to the text must be written as %%, and a second conversion would need another
// argument.
const char kUsage[] =
    "Usage: zamrel COMMAND [ARGUMENTS]\n"
    "Calls the Zamrel library, which talks to the lock service on %s.\n"
    "\n"
    "  open                              open the link to the lock service\n"
    "  beep [VALUE]                      sound the encoder's buzzer (default 50)\n"
    "  read                              read the card on the encoder\n"
    "  issue LOCKNO CHECKOUT [GENERATION]\n"
    "                                    write a guest card for lock LOCKNO (six hex\n"
    "                                    digits, e.g. 01020A) valid until CHECKOUT\n"
    "                                    (YYMMDDHHMM); GENERATION 0..255, default 1\n"
    "  erase                             erase the card on the encoder\n"
    "  type [CARDDATA]                   ask the lock service for the card type of a\n"
    "                                    card data string (default: the card read now)\n"
    "  id                                read the T5557 identifier of the card\n"
    "  decode CARDDATA                   lock number, check-out and issue time of a\n"
    "                                    guest card data string (no lock service)\n"
    "  version                           the library's version text\n"
    "  doctor [--program PATH]           check whether a card call can work on this PC:\n"
    "                                    the lock service's port and answer, the width\n"
    "                                    of this tool and its DLL, of a front-desk\n"
    "                                    program and the Zamrel.dll it would load, and\n"
    "                                    the code page (touches no card)\n"
    "\n"
    "Each process starts without a link, so every command that talks to the lock\n"
    "service opens the link first (about 1 s; 6 s when nothing answers).\n"
    "Exit status: 0 success; 1..99 the library's result (1 no reply in time,\n"
    "10 failure inside the library, others the lock service's status);\n"
    "100 a result outside 1..99 (printed in full); 101 a wrong command line.\n"
    "doctor: 0 when a card call would work, 1 when a check failed.\n";

// Where the library finds the lock service, as "host:port".
std::string ServiceAddress() { return std::string(ZAMREL_SERVICE_HOST) + ":" + std::to_string(ZAMREL_SERVICE_PORT); }

// The usage text, with the lock service's address.
void PrintUsage(std::FILE *out) { std::fprintf(out, kUsage, ServiceAddress().c_str()); }

// The colon is added before padding to 13 characters, so values line up for labels of up to 12
// characters. "Card data:" takes 10 places and gets three blanks more, then the separating one.
void Show(const char *label, const std::string &value)
{
    std::printf("%-13s %s\n", (std::string(label) + ":").c_str(), value.c_str());
}

// Returns the exit status so that a command can leave with "return Usage(...)". The text goes to
// stderr and leaves stdout to the results.
int Usage(const char *problem)
{
    std::fprintf(stderr, "zamrel: %s\n\n", problem);
    PrintUsage(stderr);
    return kExitUsage;
}

// Prints what a library function returned and turns it into the exit status.
int Outcome(const char *function, int result)
{
    std::printf("%s returned %d (%s)\n", function, result, DescribeResult(result).c_str());
    return ExitStatusFor(result);
}

// A whole decimal number from low to high.
bool ParseInt(const char *text, int low, int high, int &value)
{
    // The range check comes before the cast, and low and high are ints, so the cast loses nothing.
    // On failure value keeps what the caller put there.
    long long n;
    if (!zamrel_tools::ParseNumber(text, low, high, n)) return false;
    value = static_cast<int>(n);
    return true;
}

// Opens the link; on failure says so and gives the exit status.
bool OpenLink(int &exitStatus)
{
    int result = initializeUSB(0);
    if (result == 0) return true;
    std::printf("initializeUSB returned %d: the lock service did not answer on %s (is it running?)\n", result,
                ServiceAddress().c_str());
    // exitStatus is set only on failure. Callers leave it uninitialised and may read it only after
    // a false return.
    exitStatus = ExitStatusFor(result);
    return false;
}

void ShowTime(const char *label, const std::string &time)
{
    std::string readable = ReadableTime(time);
    // Three outcomes: an empty time gets a note, one that ReadableTime gives no text for is shown
    // as it came, and any other is shown with the readable form in brackets.
    if (time.empty()) Show(label, "(the string is too short to hold it)");
    else Show(label, readable.empty() ? time : time + " (" + readable + ")");
}

// Lock number and times through the library's decoders.
int ShowDecoded(const std::string &data)
{
    // Each decoder runs only if the one before it gave 0, so result holds the first failure.
    // Nothing is printed until all three succeeded, which avoids a half-decoded card.
    char lockNo[ZAMREL_LOCKNO_BUFSIZE] = "";
    char checkOut[ZAMREL_TIME_BUFSIZE] = "";
    char issued[ZAMREL_TIME_BUFSIZE] = "";
    int result = GetGuestLockNoByCardDataStr(0, data.c_str(), lockNo);
    if (result == 0) result = GetGuestETimeByCardDataStr(0, data.c_str(), checkOut);
    // The issue time comes from the same decoder as the check-out time; only the string differs,
    // which IssueTimeQuery derives from the card data.
    if (result == 0) result = GetGuestETimeByCardDataStr(0, IssueTimeQuery(data).c_str(), issued);
    if (result != 0) {
        std::printf("The card data string cannot be decoded: the decoders returned %d (%s)\n", result,
                    DescribeResult(result).c_str());
        return ExitStatusFor(result);
    }
    Show("Lock number", lockNo);
    ShowTime("Check-out", checkOut);
    ShowTime("Issued", issued);
    return 0;
}

void ShowCard(const std::string &data)
{
    Show("Card data", data);
    for (const auto &fact : CardFacts(data)) Show(fact.first.c_str(), fact.second);
    // The status of ShowDecoded is dropped on purpose of the exit status: that one tells how the
    // card call went, and a card can be read even if its data cannot be decoded.
    if (IsGuestCard(data)) ShowDecoded(data);
}

std::string LocalTimeText()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return zamrel::FormatCardTime({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute});
}

// Does not use OpenLink, which is silent on success, because here the result of opening is what
// the user asked for.
int Open(int, char **)
{
    int result = initializeUSB(0);
    int exitStatus = Outcome("initializeUSB", result);
    if (result == 0) std::printf("The link to the lock service on %s is open.\n", ServiceAddress().c_str());
    else std::printf("The lock service did not answer on %s (is it running?)\n", ServiceAddress().c_str());
    return exitStatus;
}

int Beep(int argc, char **argv)
{
    int value = 50;
    // argc is tested first, so argv[0] is read only when there is an argument. Without one, value
    // stays 50.
    if (argc > 1 || (argc == 1 && !ParseInt(argv[0], INT_MIN, INT_MAX, value)))
        return Usage("beep takes one number at most");
    int status;
    if (!OpenLink(status)) return status;
    // Buzzer runs while the arguments are evaluated, so the call is over before Outcome prints.
    // The temporary string lives until Outcome returns.
    return Outcome(("Buzzer(" + std::to_string(value) + ")").c_str(), Buzzer(0, value));
}

// A command without arguments and with one card call that fills a buffer:
// opens the link, says what the call returned and, on success, shows the
// text.
struct TextCall {
    const char *function;  // as printed
    int (*call)(char *out);
    std::size_t bufferSize;
    void (*show)(const std::string &text);
};

// The argument check comes before the link, so a mistyped command ends at once with 101 instead of
// waiting for the lock service. The text is shown only for result 0; otherwise the printed result
// has to do.
int RunTextCall(int argc, const char *command, const TextCall &c)
{
    if (argc != 0) return Usage((std::string(command) + " takes no arguments").c_str());
    int status;
    if (!OpenLink(status)) return status;
    // Zero-filled, so the buffer reads as an empty string if the call succeeds without writing to
    // it.
    std::vector<char> text(c.bufferSize, '\0');
    int result = c.call(text.data());
    int exitStatus = Outcome(c.function, result);
    if (result == 0) c.show(text.data());
    return exitStatus;
}

int Read(int argc, char **)
{
    // The lambda captures nothing and so converts to the plain function pointer in TextCall. The
    // buffer size must be the one that belongs to the function called.
    return RunTextCall(argc, "read",
                       {"ReadCard", [](char *out) { return ReadCard(0, out); }, ZAMREL_CARDDATA_BUFSIZE, ShowCard});
}

// All arguments are checked before the link is opened, so a wrong command line cannot reach the
// encoder.
int Issue(int argc, char **argv)
{
    int generation = 1;
    if (argc < 2 || argc > 3) return Usage("issue wants LOCKNO CHECKOUT [GENERATION]");
    if (argc == 3 && !ParseInt(argv[2], 0, 255, generation)) return Usage("GENERATION is a number 0..255");
    // A "|" would split the request the library sends.
    if (std::strchr(argv[0], '|') || std::strchr(argv[1], '|')) return Usage("\"|\" cannot be sent");
    int status;
    if (!OpenLink(status)) return status;
    char data[ZAMREL_CARDDATA_BUFSIZE] = "";
    std::string now = LocalTimeText();
    // The library takes the check-out time before the lock number, the reverse of the command
    // line, hence argv[1] before argv[0]. Both are strings, so the compiler would not notice a
    // swap.
    int result = GuestCard(0, 0, 0, generation, 0, 0, now.c_str(), argv[1], argv[0], data);
    int exitStatus = Outcome("GuestCard", result);
    if (result == 0) ShowCard(data);
    return exitStatus;
}

int Erase(int argc, char **)
{
    return RunTextCall(argc, "erase",
                       {"CardErase", [](char *out) { return CardErase(0, 0, out); }, ZAMREL_CARDDATA_BUFSIZE,
                        [](const std::string &data) { Show("Card data", data); }});
}

int Type(int argc, char **argv)
{
    if (argc > 1) return Usage("type takes one card data string at most");
    if (argc == 1 && std::strchr(argv[0], '|')) return Usage("\"|\" cannot be sent");
    int status;
    if (!OpenLink(status)) return status;
    char read[ZAMREL_CARDDATA_BUFSIZE] = "";
    // Without an argument data points at the still empty buffer, which ReadCard must fill before
    // the type is asked for.
    const char *data = argc == 1 ? argv[0] : read;
    if (argc == 0) {
        int result = ReadCard(0, read);
        // A failed read ends the command with the status of ReadCard, and no type is asked for.
        if (result != 0) return Outcome("ReadCard", result);
        Show("Card data", read);
    }
    char type[ZAMREL_CARDTYPE_BUFSIZE] = "";
    int result = GetCardTypeByCardDataStr(data, type);
    int exitStatus = Outcome("GetCardTypeByCardDataStr", result);
    if (result == 0) Show("Card type", type);
    return exitStatus;
}

int CardId(int argc, char **)
{
    return RunTextCall(argc, "id",
                       {"ReadCardID_T5557", [](char *out) { return ReadCardID_T5557(0, out); },
                        ZAMREL_CARDID_BUFSIZE, [](const std::string &id) { Show("Card id", id); }});
}

// Opens no link: the string is decoded by the library alone, so this works without a lock service.
int Decode(int argc, char **argv)
{
    if (argc != 1) return Usage("decode wants one card data string");
    return ShowDecoded(argv[0]);
}

int Version(int argc, char **)
{
    if (argc != 0) return Usage("version takes no arguments");
    char version[ZAMREL_VERSION_BUFSIZE] = "";
    int result = GetDLLVersion(version);
    if (result == 0) std::printf("%s\n", version);
    return ExitStatusFor(result);
}

int Doctor(int argc, char **argv)
{
    if (argc == 0) return RunDoctor("");
    // An empty path is refused because RunDoctor takes an empty string to mean that no program was
    // given, and would skip the check the user asked for.
    if (argc == 2 && std::strcmp(argv[0], "--program") == 0 && argv[1][0] != '\0') return RunDoctor(argv[1]);
    return Usage("doctor takes --program PATH at most");
}

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
};

// main looks names up here, and the help text is kept separately, so a new command needs an entry
// here and lines in kUsage.
const Command kCommands[] = {
    {"open", Open},   {"beep", Beep}, {"read", Read},     {"issue", Issue},     {"erase", Erase},
    {"type", Type},   {"id", CardId}, {"decode", Decode}, {"version", Version}, {"doctor", Doctor},
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return Usage("which command?");
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    // Names must match exactly, case included. The command gets only what follows its name: for
    // "zamrel type X" argc is 1 and argv[0] is "X".
    for (const Command &c : kCommands)
        if (name == c.name) return c.run(argc - 2, argv + 2);
    return Usage(("unknown command \"" + name + "\"").c_str());
}
