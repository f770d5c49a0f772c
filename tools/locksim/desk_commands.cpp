/*
 * Turns a line of text into a change of the simulated lock service and a text that says what
 * changed. ParseCommand splits the line into words, finds the entry of kDeskCommands that fits and
 * lets its parse function fill a Command; DeskCommands::Apply carries that out on the server, and
 * Report shapes the outcome into log lines. The same table yields the help text and the hints for
 * wrong input. Parsing touches no server state, so a line that does not parse changes nothing.
 */
#include "desk_commands.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "card_facts.h"
#include "options.h"
#include "zamrel.h"

namespace locksim {

namespace {

// The longest card data string the library hands a caller.
constexpr std::size_t kMaxRawCardText = ZAMREL_CARDDATA_BUFSIZE - 1;

// Runs of separators count as one and no empty word comes out, so "card  none" with a carriage
// return at its end gives "card" and "none".
std::vector<std::string> SplitWords(std::string_view line)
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
    // Bytes above 7F are refused whether char is signed or not: as negative values they fall below
    // the blank, as positive ones they lie above "~".
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '|') return false;
    return true;
}

std::string Plural(unsigned n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string DescribeReplies(const Settings &s)
{
    // Tested before the delay, so a delay that is set does not show while silence is on.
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

using Words = std::vector<std::string>;
using Kind = Command::Kind;

// Returns true so that a parse function can end with it, once its arguments have passed.
bool SetKind(Kind kind, Command &c)
{
    c.kind = kind;
    return true;
}

// ParseCommand has checked the number of words against the table, so a[0] and a[1] exist and only
// the third needs a test.
bool ParseGuestCard(const Words &a, Command &c, std::string &error)
{
    if (!ParseLockNo(a[0], c.lockNo))
        return Wrong(error, "lock number \"" + a[0] + "\" is not six hex digits with bytes up to 7F");
    std::string packed;
    // Packing is a test here and its result is dropped; Apply packs again. ParseCardTime takes any
    // year 20YY, but a card holds 2024 to 2039, so "2301011200" passes the first call and fails
    // the second.
    if (!ParseCardTime(a[1], c.checkOut) || !PackCardTime(c.checkOut, packed))
        return Wrong(error, "check-out \"" + a[1] + "\" is not a time YYMMDDHHMM in 2024-2039");
    long long n;
    // Without a third word the generation keeps the default of Command, 1.
    if (a.size() == 3) {
        if (!ParseNumber(a[2], 0, 255, n)) return Wrong(error, "generation \"" + a[2] + "\" is not 0..255");
        c.generation = unsigned(n);
    }
    return SetKind(Kind::CardGuest, c);
}

bool ParseRawCard(const Words &a, Command &c, std::string &error)
{
    if (!ValidRawCardText(a[0]))
        return Wrong(error, "the card data string must be at most " + std::to_string(kMaxRawCardText) +
                                " printable characters, without \"|\"");
    c.cardText = a[0];
    return SetKind(Kind::CardRaw, c);
}

bool ParseFail(const Words &a, Command &c, std::string &error)
{
    long long n;
    // The int range as limits makes the cast below lossless.
    if (!ParseNumber(a[0], INT_MIN, INT_MAX, n)) return Wrong(error, "status \"" + a[0] + "\" is not a number");
    c.status = int(n);
    // Must be set here, since the default of Command is 0 and a count of 0 means no more failures.
    c.count = 1;
    if (a.size() == 2) {
        if (!ParseNumber(a[1], 1, kMaxFailCount, n))
            return Wrong(error, "count \"" + a[1] + "\" is not 1.." + std::to_string(kMaxFailCount));
        c.count = unsigned(n);
    }
    return SetKind(Kind::Fail, c);
}

bool ParseDelay(const Words &a, Command &c, std::string &)
{
    long long n;
    // Fails without a reason, so ParseCommand answers with the wants text of the table entry.
    if (!ParseNumber(a[0], 0, kMaxDelayMs, n)) return false;
    c.delayMs = unsigned(n);
    return SetKind(Kind::Delay, c);
}

bool ParseSilent(const Words &a, Command &c, std::string &)
{
    if (a[0] != "on" && a[0] != "off") return false;
    c.silent = a[0] == "on";
    return SetKind(Kind::Silent, c);
}

// One desk command: how it is written, its lines of the help text, and how
// its arguments are read, so that the parser and the help cannot part. What
// each kind changes is DeskCommands::Apply's.
struct DeskCommand {
    const char *name;       // its words ("card guest")
    const char *arguments;  // as the help shows them; "" when it takes none
    const char *help;       // "\n" starts another line of it
    // Checked before parse runs. A parse function may index the first `fewest` words freely and
    // must test the size for the rest.
    std::size_t fewest, most;  // arguments it takes
    std::string wants;      // what wrong arguments are told: "NAME wants ..."
    // Reads the arguments into the command. False when they are wrong: with
    // the reason, or with none, and then `wants` is told.
    bool (*parse)(const Words &arguments, Command &command, std::string &error);
};

// The order here is the order of the help list and of the words offered after an incomplete name.
// "fail off" shares its kind with "fail" and works by leaving count at 0.
const DeskCommand kDeskCommands[] = {
    {"card none", "", "take the card off the encoder", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::CardNone, c); }},
    {"card blank", "", "put a blank card on the encoder", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::CardBlank, c); }},
    {"card guest", "LOCKNO CHECKOUT [GENERATION]",
     "put a guest card for lock LOCKNO (six hex digits,\n"
     "bytes up to 7F) valid until CHECKOUT (YYMMDDHHMM),\n"
     "guest generation 0..255 (default 1); issued now",
     2, 3, "LOCKNO CHECKOUT [GENERATION]", ParseGuestCard},
    {"card raw", "TEXT",
     "put a card with this card data string (at most 128\n"
     "printable characters, no blank and no \"|\")",
     1, 1, "one card data string", ParseRawCard},
    {"fail", "STATUS [COUNT]",
     "the next COUNT operations (default 1) get AS<STATUS>\n"
     "alone and do nothing",
     1, 2, "STATUS [COUNT], or off", ParseFail},
    {"fail off", "", "no more injected failures", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::Fail, c); }},
    {"delay", "MS", "wait MS ms (0..600000) before every reply", 1, 1, "MS, 0.." + std::to_string(kMaxDelayMs),
     ParseDelay},
    {"silent", "on|off", "take requests but never answer them / answer again", 1, 1, "on or off", ParseSilent},
    {"close", "", "close every connection", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::Close, c); }},
    {"state", "", "the card on the encoder and how requests are answered", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::State, c); }},
    {"help", "", "this list", 0, 0, "",
     [](const Words &, Command &c, std::string &) { return SetKind(Kind::Help, c); }},
};

std::string CommandHelp()
{
    constexpr std::size_t kHelpColumn = 27;
    std::string text;
    for (const DeskCommand &d : kDeskCommands) {
        std::string usage = std::string(d.name) + (*d.arguments ? " " : "") + d.arguments;
        if (!text.empty()) text += "\n";
        text += usage;
        // A usage that reaches the column puts its help on the next line. "fail STATUS [COUNT]"
        // has 19 characters and gets 8 blanks; "card guest" with its arguments has 39 and breaks.
        if (usage.size() < kHelpColumn) text += std::string(kHelpColumn - usage.size(), ' ');
        else text += "\n" + std::string(kHelpColumn, ' ');
        for (const char *c = d.help; *c; ++c) text += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
    }
    return text;
}

// The entry whose name is the line's first words, the longest one ("fail
// off" before "fail"); null when none is.
const DeskCommand *FindCommand(const Words &w, std::size_t &nameWords)
{
    const DeskCommand *found = nullptr;
    for (const DeskCommand &d : kDeskCommands) {
        Words name = SplitWords(d.name);
        // The length test must come first, because std::equal reads as many words from the line as
        // the name has. nameWords is compared only after a match has set it.
        if (name.size() > w.size() || (found && name.size() <= nameWords)) continue;
        if (std::equal(name.begin(), name.end(), w.begin())) {
            found = &d;
            nameWords = name.size();
        }
    }
    return found;
}

}  // namespace

// Must stay below kDeskCommands: both are filled at start-up, in the order they stand in this
// file, and the help is built from the table.
const std::string kCommandHelp = CommandHelp();

// Writes to the caller's command only on success; on failure it is left as it was and error holds
// the reason.
bool ParseCommand(std::string_view line, Command &command, std::string &error)
{
    Words w = SplitWords(line);
    if (w.empty()) return Wrong(error, "no command (help lists them)");
    std::size_t nameWords = 0;
    const DeskCommand *d = FindCommand(w, nameWords);
    if (!d) {
        // A first word that only starts names: say which words may follow.
        std::vector<std::string> next;
        for (const DeskCommand &e : kDeskCommands) {
            Words name = SplitWords(e.name);
            // Reached when no whole name fits, as with "card" alone or "card x"; the answer is
            // then "card wants none, blank, guest or raw". "fail" does not get here, being a name
            // itself.
            if (name.size() == 2 && name[0] == w[0]) next.push_back(name[1]);
        }
        if (next.empty()) return Wrong(error, "unknown command \"" + w[0] + "\" (help lists them)");
        std::string list;
        for (std::size_t i = 0; i < next.size(); ++i)
            list += (i == 0 ? "" : i + 1 == next.size() ? " or " : ", ") + next[i];
        return Wrong(error, w[0] + " wants " + list);
    }
    const Words args(w.begin() + std::ptrdiff_t(nameWords), w.end());
    const std::string name = d->name;
    if (args.size() < d->fewest || args.size() > d->most) {
        // The name's length picks the wording: "close now" gets "takes no argument", "card none
        // now" gets "takes no further argument".
        if (d->most == 0)
            return Wrong(error, name + (nameWords > 1 ? " takes no further argument" : " takes no argument"));
        return Wrong(error, name + " wants " + (d->wants.empty() ? d->arguments : d->wants));
    }
    // A new Command gives the parse function the defaults, whatever the caller's object held
    // before.
    Command c;
    // An empty error after a failed parse means that `wants` is to be told, so an old text from
    // the caller must not remain.
    error.clear();
    if (!d->parse(args, c, error)) {
        if (error.empty()) error = name + " wants " + (d->wants.empty() ? d->arguments : d->wants);
        return false;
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

// A text without a line break goes behind the command on one line. Otherwise the command stands
// alone and the text follows, two blanks in. Errors always take the one-line form.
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
        // The last piece has no line break after it; npos + 1 would be 0, removing nothing and
        // looping without end.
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

// Works in two steps: first what needs the server itself or can still fail, then one call on the
// service that makes the remaining changes and describes the result.
Outcome DeskCommands::Apply(const Command &c)
{
    using Kind = Command::Kind;
    Outcome outcome{true, {}};
    switch (c.kind) {
    case Kind::Help:
        outcome.text = kCommandHelp;
        break;
    case Kind::Close:
        // Counted before CloseAll, so that the text tells how many connections there were to
        // close.
        outcome.text = "closing " + Plural(unsigned(server_.OpenConnections()), "connection");
        server_.CloseAll();
        break;
    case Kind::CardGuest: {
        // Lock number, generation and the two times are filled in here; the hotel, card number,
        // issue count and chip serial go on as zero or empty.
        GuestCardFields fields{};
        for (int i = 0; i < 3; ++i) fields.lockNo[i] = c.lockNo[i];
        fields.generation = c.generation;
        PackCardTime(c.checkOut, fields.checkOutTime);  // checked when parsed
        // Stops before the card is written, which keeps the rule that a failed command changes
        // nothing.
        if (!PackCardTime(LocalCardTime(), fields.issueTime))
            return Outcome{false, "the clock's year does not fit on a card"};
        server_.WithService([&](LockService &s) { s.WriteGuestCard(fields); });
        break;
    }
    default:
        break;
    }
    // The lambda fills outcome by reference, so this relies on WithService running it before it
    // returns. Help and Close pass through without a matching case and keep their text.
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
        // Taken after the change, so the replies and failures described below are the new ones.
        const Settings &now = s.CurrentSettings();
        switch (c.kind) {
        case Kind::CardNone: case Kind::CardBlank: case Kind::CardGuest: case Kind::CardRaw:
            outcome.text = "card: " + DescribeCard(s.Card());
            break;
        case Kind::Fail: outcome.text = "failures: " + DescribeFailures(now); break;
        case Kind::Delay: case Kind::Silent: outcome.text = "replies: " + DescribeReplies(now); break;
        // Has no case in the switch above: asking for the state changes nothing.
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
