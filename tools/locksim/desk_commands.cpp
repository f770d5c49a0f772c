#include "desk_commands.h"

#include <climits>
#include <vector>

#include "card_facts.h"
#include "options.h"
#include "zamrel.h"

namespace locksim {

const char kCommandHelp[] =
    "card none                  take the card off the encoder\n"
    "card blank                 put a blank card on the encoder\n"
    "card guest LOCKNO CHECKOUT [GENERATION]\n"
    "                           put a guest card for lock LOCKNO (six hex digits,\n"
    "                           bytes up to 7F) valid until CHECKOUT (YYMMDDHHMM),\n"
    "                           guest generation 0..255 (default 1); issued now\n"
    "card raw TEXT              put a card with this card data string (at most 128\n"
    "                           printable characters, no blank and no \"|\")\n"
    "fail STATUS [COUNT]        the next COUNT operations (default 1) get AS<STATUS>\n"
    "                           alone and do nothing\n"
    "fail off                   no more injected failures\n"
    "delay MS                   wait MS ms (0..600000) before every reply\n"
    "silent on|off              take requests but never answer them / answer again\n"
    "close                      close every connection\n"
    "state                      the card on the encoder and how requests are answered\n"
    "help                       this list";

namespace {

// The longest card data string the library hands a caller.
constexpr std::size_t kMaxRawCardText = ZAMREL_CARDDATA_BUFSIZE - 1;

std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool ValidRawCardText(const std::string &text)
{
    if (text.size() > kMaxRawCardText) return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '|') return false;
    return true;
}

std::string Plural(unsigned n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string DescribeReplies(const Settings &s)
{
    if (s.silent) return "never (silent: requests are taken, not answered)";
    return s.delayMs == 0 ? "at once" : "after " + std::to_string(s.delayMs) + " ms";
}

std::string DescribeFailures(const Settings &s)
{
    if (s.failCount == 0) return "none pending";
    return "the next " + Plural(s.failCount, "operation") + " get AS" + std::to_string(s.failStatus) + " alone";
}

// Gives the reason and says no.
bool Wrong(std::string &error, const std::string &what)
{
    error = what;
    return false;
}

}  // namespace

bool ParseCommand(std::string_view line, Command &command, std::string &error)
{
    std::vector<std::string> w = Words(line);
    if (w.empty()) return Wrong(error, "no command (help lists them)");
    const std::string &name = w[0];
    const std::size_t args = w.size() - 1;
    Command c;
    long long n = 0;
    if (name == "help" || name == "close" || name == "state") {
        if (args != 0) return Wrong(error, name + " takes no argument");
        c.kind = name == "help" ? Command::Kind::Help : name == "close" ? Command::Kind::Close : Command::Kind::State;
    } else if (name == "card") {
        const std::string kind = args > 0 ? w[1] : "";
        if (kind == "none" || kind == "blank") {
            if (args != 1) return Wrong(error, "card " + kind + " takes no further argument");
            c.kind = kind == "none" ? Command::Kind::CardNone : Command::Kind::CardBlank;
        } else if (kind == "guest") {
            if (args < 3 || args > 4) return Wrong(error, "card guest wants LOCKNO CHECKOUT [GENERATION]");
            c.kind = Command::Kind::CardGuest;
            if (!ParseLockNo(w[2], c.lockNo))
                return Wrong(error, "lock number \"" + w[2] + "\" is not six hex digits with bytes up to 7F");
            std::string packed;
            if (!ParseCardTime(w[3], c.checkOut) || !PackCardTime(c.checkOut, packed))
                return Wrong(error, "check-out \"" + w[3] + "\" is not a time YYMMDDHHMM in 2024-2039");
            if (args == 4) {
                if (!ParseNumber(w[4], 0, 255, n)) return Wrong(error, "generation \"" + w[4] + "\" is not 0..255");
                c.generation = unsigned(n);
            }
        } else if (kind == "raw") {
            if (args != 2) return Wrong(error, "card raw wants one card data string");
            if (!ValidRawCardText(w[2]))
                return Wrong(error, "the card data string must be at most " + std::to_string(kMaxRawCardText) +
                                        " printable characters, without \"|\"");
            c.kind = Command::Kind::CardRaw;
            c.cardText = w[2];
        } else {
            return Wrong(error, "card wants none, blank, guest or raw");
        }
    } else if (name == "fail") {
        if (args == 1 && w[1] == "off") {
            c.kind = Command::Kind::Fail;
        } else {
            if (args < 1 || args > 2) return Wrong(error, "fail wants STATUS [COUNT], or off");
            c.kind = Command::Kind::Fail;
            if (!ParseNumber(w[1], INT_MIN, INT_MAX, n)) return Wrong(error, "status \"" + w[1] + "\" is not a number");
            c.status = int(n);
            c.count = 1;
            if (args == 2) {
                if (!ParseNumber(w[2], 1, kMaxFailCount, n))
                    return Wrong(error, "count \"" + w[2] + "\" is not 1.." + std::to_string(kMaxFailCount));
                c.count = unsigned(n);
            }
        }
    } else if (name == "delay") {
        if (args != 1 || !ParseNumber(w[1], 0, kMaxDelayMs, n))
            return Wrong(error, "delay wants MS, 0.." + std::to_string(kMaxDelayMs));
        c.kind = Command::Kind::Delay;
        c.delayMs = unsigned(n);
    } else if (name == "silent") {
        if (args != 1 || (w[1] != "on" && w[1] != "off")) return Wrong(error, "silent wants on or off");
        c.kind = Command::Kind::Silent;
        c.silent = w[1] == "on";
    } else {
        return Wrong(error, "unknown command \"" + name + "\" (help lists them)");
    }
    command = c;
    return true;
}

std::string DescribeCard(const std::string &card)
{
    if (card.empty()) return "none on the encoder";
    std::string text;
    for (const auto &fact : zamrel_tools::DecodedCard(card)) {
        if (fact.first == "Card" && fact.second == "on the encoder") continue;  // said by having facts
        text += (text.empty() ? "" : "; ") + fact.first + ": " + fact.second;
    }
    return text.empty() ? "a card whose data string says nothing more" : text;
}

std::vector<std::string> Report(const std::string &source, std::string_view line, const Outcome &outcome)
{
    std::string command = Printable(line);
    while (!command.empty() && command.back() == ' ') command.pop_back();
    if (!outcome.ok) return {source + ": " + command + ": " + outcome.text};
    std::vector<std::string> lines;
    std::string_view text = outcome.text;
    if (text.find('\n') == std::string_view::npos) return {source + ": " + command + " -> " + outcome.text};
    lines.push_back(source + ": " + command);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.push_back("  " + std::string(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

Outcome DeskCommands::Run(std::string_view line)
{
    Command command;
    std::string error;
    if (!ParseCommand(line, command, error)) return Outcome{false, error};
    return Apply(command);
}

Outcome DeskCommands::Apply(const Command &c)
{
    using Kind = Command::Kind;
    Outcome outcome{true, {}};
    switch (c.kind) {
    case Kind::Help:
        outcome.text = kCommandHelp;
        break;
    case Kind::Close:
        outcome.text = "closing " + Plural(unsigned(server_.OpenConnections()), "connection");
        server_.CloseAll();
        break;
    case Kind::CardGuest: {
        GuestCardFields fields{};
        for (int i = 0; i < 3; ++i) fields.lockNo[i] = c.lockNo[i];
        fields.generation = c.generation;
        PackCardTime(c.checkOut, fields.checkOutTime);  // checked when parsed
        if (!PackCardTime(LocalCardTime(), fields.issueTime))
            return Outcome{false, "the clock's year does not fit on a card"};
        server_.WithService([&](LockService &s) { s.WriteGuestCard(fields); });
        break;
    }
    default:
        break;
    }
    server_.WithService([&](LockService &s) {
        switch (c.kind) {
        case Kind::CardNone: s.RemoveCard(); break;
        case Kind::CardBlank: s.PutBlankCard(); break;
        case Kind::CardRaw: s.PutCard(c.cardText); break;
        case Kind::Fail: s.FailNext(c.status, c.count); break;
        case Kind::Delay: s.SetDelay(c.delayMs); break;
        case Kind::Silent: s.SetSilent(c.silent); break;
        default: break;
        }
        const Settings &now = s.CurrentSettings();
        switch (c.kind) {
        case Kind::CardNone: case Kind::CardBlank: case Kind::CardGuest: case Kind::CardRaw:
            outcome.text = "card: " + DescribeCard(s.Card());
            break;
        case Kind::Fail: outcome.text = "failures: " + DescribeFailures(now); break;
        case Kind::Delay: case Kind::Silent: outcome.text = "replies: " + DescribeReplies(now); break;
        case Kind::State:
            outcome.text = "card: " + DescribeCard(s.Card()) + "\nreplies: " + DescribeReplies(now) +
                           "\nfailures: " + DescribeFailures(now) +
                           "\nconnections: " + std::to_string(server_.OpenConnections());
            break;
        default: break;
        }
    });
    return outcome;
}

}  // namespace locksim
