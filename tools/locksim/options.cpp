#include "options.h"

#include <climits>

namespace locksim {

const char kUsage[] =
    "Usage: locksim [options]\n"
    "A stand-in for the lock service: answers the Zamrel library on 127.0.0.1,\n"
    "with an encoder that holds one simulated card (a blank M1 card at start).\n"
    "\n"
    "  --port N         listen on 127.0.0.1:N (default 10086, the library's port)\n"
    "  --hotel N        hotel identifier written to guest cards (default 1;\n"
    "                   high byte x 65536 + a low part below 16384)\n"
    "  --chip HEX       the card's chip serial, 8 hex digits (default 5A3C91E2)\n"
    "  --no-card        start with no card on the encoder\n"
    "  --delay MS       wait MS milliseconds before every reply (the library\n"
    "                   waits about 2 s, 3 s for read, issue and erase)\n"
    "  --fail STATUS    answer the next operation with AS<STATUS> alone\n"
    "  --fail-count N   ... the next N operations instead (default 1)\n"
    "  --silent         take requests but never answer them\n"
    "  --script FILE    run the desk commands of a scenario file, at start or\n"
    "                   when the requests they name arrive\n"
    "  --http PORT      serve a page on http://127.0.0.1:PORT/ with the card,\n"
    "                   the log and buttons for the desk commands (0: a free\n"
    "                   port; the Linux build only)\n"
    "  --help           this text\n"
    "\n"
    "Status codes: 0 success, 2 request not understood, 3 no card on the\n"
    "encoder, 4 bad lock number, 5 bad check-out time.\n"
    "Each request and reply is printed as a line; stop with Ctrl+C.\n"
    "While it runs it takes desk commands on its standard input, one a line\n"
    "(help lists them).\n";

Parsed ParseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    Options result;
    bool failCountGiven = false, failGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        std::size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        auto flag = [&](const char *option) {
            if (name != option) return false;
            if (hasValue) error = std::string(option) + " takes no value";
            return true;
        };
        auto takeValue = [&](const char *option) {
            if (name != option) return false;
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = std::string(option) + " needs a value";
                    return true;
                }
                value = args[++i];
            }
            hasValue = true;
            return true;
        };
        long long n = 0;
        if (name == "--help" || name == "-h") return Parsed::Help;
        if (flag("--no-card")) {
            result.settings.cardPresent = false;
        } else if (flag("--silent")) {
            result.settings.silent = true;
        } else if (takeValue("--port")) {
            if (error.empty() && !ParseNumber(value, 0, 65535, n)) error = "--port wants 0 to 65535";
            result.port = static_cast<unsigned short>(n);
        } else if (takeValue("--hotel")) {
            if (error.empty() && (!ParseNumber(value, 0, LLONG_MAX, n) || !ValidHotelId(static_cast<unsigned long>(n))))
                error = "--hotel wants high x 65536 + low, with high 0..255 and low 0..16383";
            result.settings.hotelId = static_cast<unsigned long>(n);
        } else if (takeValue("--chip")) {
            if (error.empty() && !ValidChipSerial(value)) error = "--chip wants 8 hex digits";
            result.settings.chipSerial = value;
            for (char &c : result.settings.chipSerial)
                if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
        } else if (takeValue("--delay")) {
            if (error.empty() && !ParseNumber(value, 0, kMaxDelayMs, n)) error = "--delay wants 0 to 600000 ms";
            result.settings.delayMs = static_cast<unsigned>(n);
        } else if (takeValue("--fail")) {
            if (error.empty() && !ParseNumber(value, INT_MIN, INT_MAX, n)) error = "--fail wants a status number";
            result.settings.failStatus = static_cast<int>(n);
            failGiven = true;
        } else if (takeValue("--fail-count")) {
            if (error.empty() && !ParseNumber(value, 0, kMaxFailCount, n)) error = "--fail-count wants 0 to 1000000";
            result.settings.failCount = static_cast<unsigned>(n);
            failCountGiven = true;
        } else if (takeValue("--script")) {
            if (error.empty() && value.empty()) error = "--script wants a file";
            result.scriptFile = value;
        } else if (takeValue("--http")) {
            if (error.empty() && !ParseNumber(value, 0, 65535, n)) error = "--http wants a port, 0 to 65535";
            result.page = true;
            result.pagePort = static_cast<unsigned short>(n);
        } else {
            error = "unknown option " + args[i];
        }
        if (!error.empty()) return Parsed::Error;
    }
    if (failCountGiven && !failGiven) {
        error = "--fail-count goes with --fail";
        return Parsed::Error;
    }
    if (failGiven && !failCountGiven) result.settings.failCount = 1;
    options = result;
    return Parsed::Run;
}

}  // namespace locksim
