/*
 * Reads the command line by means of one table, whose rows hold an option's name, help and setter;
 * Usage prints from the same rows. ParseOptions looks up each argument, lets the row's setter
 * check and store the value in a local Reading, and hands the result over only when all arguments
 * are good. Rules that concern two options wait until the end, since options may come in any
 * order.
 */
#include "options.h"

#include <climits>

namespace locksim {

namespace {

// What the options fill in while the arguments are read.
struct Reading {
    Options options;
    // Whether the options were given at all. The number cannot tell, as 0 is both the default
    // failCount and a value one may ask for.
    bool failGiven = false, failCountGiven = false;
};

// One option: how it is written, what it sets, and its lines of the usage
// text, so that the parser and the text cannot part.
struct Option {
    const char *name;
    const char *argument;  // null: a flag, which takes no value
    // A std::string rather than a literal, because the --port row puts a number into its text.
    std::string help;      // "\n" starts another line of it
    const char *wants;     // what a wrong value is told: "--port wants ..."
    // Sets what the option sets from its value; false when the value is
    // wrong. Null for --help.
    bool (*set)(const std::string &value, Reading &reading);
};

// Parses into a long long and then narrows, so the bounds passed in should fit `Number`. On
// failure `number` keeps its value.
template <typename Number>
bool ReadNumber(const std::string &value, long long low, long long high, Number &number)
{
    long long n;
    if (!ParseNumber(value, low, high, n)) return false;
    number = static_cast<Number>(n);
    return true;
}

// Zero is allowed and leaves the choice of port to the system.
bool ReadPort(const std::string &value, unsigned short &port) { return ReadNumber(value, 0, 65535, port); }

// The usage text lists the options in this order. A new option needs a row here and, unless it
// depends on another option, nothing in the parser.
const Option kOptions[] = {
    {"--port", "N",
     "listen on 127.0.0.1:N (default " + std::to_string(ZAMREL_SERVICE_PORT) + ", the library's port)",
     "0 to 65535", [](const std::string &v, Reading &r) { return ReadPort(v, r.options.port); }},
    {"--hotel", "N",
     "hotel identifier written to guest cards (default 1;\n"
     "high byte x 65536 + a low part below 16384)",
     "high x 65536 + low, with high 0..255 and low 0..16383",
     [](const std::string &v, Reading &r) {
         // The range check alone cannot decide, as valid identifiers have gaps: 65541 is 1 x 65536
         // + 5 and fits the rule, while 16384 has too large a low part.
         unsigned long &id = r.options.settings.hotelId;
         return ReadNumber(v, 0, LLONG_MAX, id) && ValidHotelId(id);
     }},
    {"--chip", "HEX", "the card's chip serial, 8 hex digits (default 5A3C91E2)", "8 hex digits",
     [](const std::string &v, Reading &r) { r.options.settings.chipSerial = UpperHex(v); return ValidChipSerial(v); }},
    {"--no-card", nullptr, "start with no card on the encoder", "",
     [](const std::string &, Reading &r) { r.options.settings.cardPresent = false; return true; }},
    {"--delay", "MS",
     "wait MS milliseconds before every reply (the library\n"
     "waits about 2 s, 3 s for read, issue and erase)",
     "0 to 600000 ms",
     [](const std::string &v, Reading &r) { return ReadNumber(v, 0, kMaxDelayMs, r.options.settings.delayMs); }},
    {"--fail", "STATUS", "answer the next operation with AS<STATUS> alone", "a status number",
     [](const std::string &v, Reading &r) {
         // Set even if the number turns out wrong, which does no harm: the parser then stops and
         // drops the whole Reading.
         r.failGiven = true;
         return ReadNumber(v, INT_MIN, INT_MAX, r.options.settings.failStatus);
     }},
    {"--fail-count", "N", "... the next N operations instead (default 1)", "0 to 1000000",
     [](const std::string &v, Reading &r) {
         r.failCountGiven = true;
         return ReadNumber(v, 0, kMaxFailCount, r.options.settings.failCount);
     }},
    {"--english-card-types", nullptr,
     "answer card type names in English (default: in\n"
     "Chinese, code page 936, as a lock service does)",
     "", [](const std::string &, Reading &r) { r.options.settings.englishCardTypes = true; return true; }},
    {"--silent", nullptr, "take requests but never answer them", "",
     [](const std::string &, Reading &r) { r.options.settings.silent = true; return true; }},
    {"--script", "FILE",
     "run the desk commands of a scenario file, at start or\n"
     "when the requests they name arrive",
     "a file",
     [](const std::string &v, Reading &r) { r.options.scriptFile = v; return !v.empty(); }},
    {"--http", "PORT",
     "serve a page on http://127.0.0.1:PORT/ with the card,\n"
     "the log and buttons for the desk commands (0: a free\n"
     "port; the Linux build only)",
     "a port, 0 to 65535",
     [](const std::string &v, Reading &r) { r.options.page = true; return ReadPort(v, r.options.pagePort); }},
    {"--help", nullptr, "this text", "", nullptr},
};

// Matches the full name, case included; abbreviations are unknown options. The pointer leads into
// the static table, so nobody frees it.
const Option *FindOption(const std::string &name)
{
    for (const Option &o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

std::string Usage()
{
    // Each option's help starts in this column; its further lines too.
    const std::string kIndent(19, ' ');
    std::string text =
        "Usage: locksim [options]\n"
        "A stand-in for the lock service: answers the Zamrel library on 127.0.0.1,\n"
        "with an encoder that holds one simulated card (a blank M1 card at start).\n"
        "\n";
    for (const Option &o : kOptions) {
        std::string left = "  " + std::string(o.name) + (o.argument ? std::string(" ") + o.argument : "");
        left.resize(kIndent.size(), ' ');
        std::string help = o.help;
        // After each line break it inserts the indent, then moves on by 20, the break and the 19
        // blanks, to search behind what it has just added. Help of a single line passes unchanged.
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 1 + kIndent.size())
            help.insert(at + 1, kIndent);
        text += left + help + "\n";
    }
    text +=
        "\n"
        "Status codes: 0 success, 2 request not understood, 3 no card on the\n"
        "encoder, 4 bad lock number, 5 bad check-out time.\n"
        "Each request and reply is printed as a line; stop with Ctrl+C.\n"
        "While it runs it takes desk commands on its standard input, one a line\n"
        "(help lists them).\n";
    return text;
}

// Works from left to right and stops at the first error or at --help, so whichever comes first
// decides. `options` is written only for Parsed::Run, `error` only for Parsed::Error. An option
// given twice keeps its last value.
Parsed ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    Reading reading;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "--name=value" or "--name value".
        std::string name = args[i], value;
        bool hasValue = false;
        std::size_t equals = name.find('=');
        // Splits at the first "=", so "--script=a=b" has the value "a=b". "--port=" counts as
        // having a value, an empty one, which is left to the setter to judge.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        const Option *option = FindOption(name == "-h" ? "--help" : name);
        if (!option) {
            error = "unknown option " + args[i];
            return Parsed::Error;
        }
        // Tested before the checks on values, so "--help=x" shows the help too. It also keeps the
        // null setter from being called below.
        if (!option->set) return Parsed::Help;
        if (!option->argument && hasValue) {
            error = name + " takes no value";
            return Parsed::Error;
        }
        if (option->argument && !hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return Parsed::Error;
            }
            // Takes the next argument whatever it looks like: in "--delay --silent" the second
            // word is the delay's value, and is refused as a number. Advancing `i` keeps it from
            // being read as an option as well.
            value = args[++i];
        }
        if (!option->set(value, reading)) {
            error = name + " wants " + option->wants;
            return Parsed::Error;
        }
    }
    // Checked after the loop, so that --fail-count may stand before --fail.
    if (reading.failCountGiven && !reading.failGiven) {
        error = "--fail-count goes with --fail";
        return Parsed::Error;
    }
    // "--fail 7" alone fails one operation; with "--fail-count 0" the given 0 stands and none
    // fails.
    if (reading.failGiven && !reading.failCountGiven) reading.options.settings.failCount = 1;
    options = reading.options;
    return Parsed::Run;
}

}  // namespace locksim
