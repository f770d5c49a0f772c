// The card-call sequence driven through a fake transport: a lock service and
// the socket the card calls use, on a clock of the test's own. Every path of
// the sequence runs natively, with the sanitizers, and no real time passes:
// replies late, in pieces, never, after a missed one, after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "core/card_call.h"
#include "core/constants.h"
#include "zamrel.h"

namespace zamrel {
namespace {

// One piece of the service's text, arriving `afterMs` after the request it
// answers reached the service (or, pushed unasked, after the push).
struct Piece {
    unsigned afterMs;
    std::string text;
};
using Answer = std::vector<Piece>;  // empty: never answered

// A request as the service received it.
struct Received {
    std::string text;
    int connection;  // counted from 1
    unsigned atMs;
};

// The lock service and the link's socket, as the socket layer promises to
// behave: a request goes out once its connection is made; data is taken into
// the slots only while the caller waits, everything that has arrived by then
// at once; a closed connection's data never arrives.
class FakeLink final : public Transport, public Pump, public Connection {
public:
    explicit FakeLink(ReplySlots &slots) : slots_(slots) {}

    // ---- The test's side ----

    // The link opened, its connection made.
    void Open()
    {
        open_ = true;
        StartConnection(0);
        state_ = State::Up;
    }
    // The link restarted: the connection closed and a new one started, made
    // `connectMs` later (while the caller waits).
    void Restart(unsigned connectMs)
    {
        CloseConnection();
        StartConnection(connectMs);
    }
    // How long a connection started again by Send takes to be made.
    void SetReconnectMs(unsigned ms) { reconnectMs_ = ms; }
    // The answer to the next request the service receives (in order).
    void Script(Answer answer) { script_.push_back(std::move(answer)); }
    // The service reads only this many more bytes on the current connection.
    void ReadOnly(size_t bytes) { readLimit_ = bytes; }
    // The service writes unasked on the current connection.
    void Push(unsigned afterMs, std::string text) { arrivals_.push_back({current_, now_ + afterMs, std::move(text)}); }

    unsigned Now() const { return now_; }
    int Connections() const { return connections_; }
    const std::vector<Received> &Requests() const { return requests_; }

    // ---- Transport, Pump, Connection ----

    Connection *Link() override { return open_ ? this : nullptr; }

    void DropReceived() override
    {
        std::vector<Arrival> kept;
        for (Arrival &a : arrivals_)
            if (a.atMs > now_) kept.push_back(std::move(a));
        arrivals_.swap(kept);
    }

    bool PumpUntil(unsigned ms, DonePredicate done, void *context) override
    {
        if (ms == 0) return false;
        const unsigned deadline = now_ + ms;
        for (;;) {
            TakeIn();
            if (done && done(context)) return true;
            unsigned next;
            if (!NextEvent(next) || next >= deadline) {
                now_ = deadline;
                return false;
            }
            now_ = next;
        }
    }

    void Send(const std::string &request) override
    {
        if (state_ == State::ClosedUntilSend && !request.empty()) StartConnection(reconnectMs_);
        if (state_ != State::Connecting && state_ != State::Up) return;
        outgoing_.push_back(request);
        if (state_ == State::Up) Flush();
    }
    bool Connected() const override { return state_ == State::Up; }
    bool Sending() const override { return !outgoing_.empty(); }
    void CloseUntilNextSend() override
    {
        CloseConnection();
        state_ = State::ClosedUntilSend;
    }
    void CancelSend() override
    {
        if (frontSent_ > 0) CloseConnection();
        outgoing_.clear();
        frontSent_ = 0;
    }

private:
    enum class State { None, Connecting, Up, ClosedUntilSend };
    struct Arrival {
        int connection;
        unsigned atMs;
        std::string text;
    };

    void StartConnection(unsigned connectMs)
    {
        current_ = ++connections_;
        state_ = State::Connecting;
        connectAtMs_ = now_ + connectMs;
        readLimit_ = std::numeric_limits<size_t>::max();
    }

    void CloseConnection()
    {
        std::vector<Arrival> kept;
        for (Arrival &a : arrivals_)
            if (a.connection != current_) kept.push_back(std::move(a));
        arrivals_.swap(kept);
        outgoing_.clear();
        frontSent_ = 0;
        state_ = State::None;
    }

    // The service takes what it will read; each whole request gets its answer.
    void Flush()
    {
        while (!outgoing_.empty() && readLimit_ > 0) {
            const std::string &front = outgoing_.front();
            const size_t n = std::min(front.size() - frontSent_, readLimit_);
            frontSent_ += n;
            readLimit_ -= n;
            if (frontSent_ < front.size()) break;
            requests_.push_back({front, current_, now_});
            if (!script_.empty()) {
                for (Piece &p : script_.front()) arrivals_.push_back({current_, now_ + p.afterMs, std::move(p.text)});
                script_.pop_front();
            }
            outgoing_.pop_front();
            frontSent_ = 0;
        }
    }

    // What the socket reports by now: the connection made (what came on it
    // before is dropped, and what was held goes out), then every piece that
    // has arrived, read as one text.
    void TakeIn()
    {
        if (state_ == State::Connecting && connectAtMs_ <= now_) {
            state_ = State::Up;
            DropReceived();
        }
        if (state_ != State::Up) return;
        Flush();
        std::string text;
        std::vector<Arrival> kept;
        for (Arrival &a : arrivals_) {
            if (a.connection == current_ && a.atMs <= now_) text += a.text;
            else kept.push_back(std::move(a));
        }
        arrivals_.swap(kept);
        if (!text.empty()) ParseReply(text, slots_);
    }

    bool NextEvent(unsigned &next) const
    {
        bool any = false;
        auto consider = [&](unsigned at) {
            if (at <= now_) return;
            next = any ? std::min(next, at) : at;
            any = true;
        };
        if (state_ == State::Connecting) consider(connectAtMs_);
        for (const Arrival &a : arrivals_)
            if (a.connection == current_) consider(a.atMs);
        return any;
    }

    ReplySlots &slots_;
    bool open_ = false;
    State state_ = State::None;
    unsigned now_ = 0;
    int connections_ = 0;
    int current_ = 0;
    unsigned connectAtMs_ = 0;
    unsigned reconnectMs_ = 5;
    size_t readLimit_ = std::numeric_limits<size_t>::max();
    std::deque<std::string> outgoing_;
    size_t frontSent_ = 0;  // of outgoing_.front(): nonzero means cut short
    std::deque<Answer> script_;
    std::vector<Arrival> arrivals_;
    std::vector<Received> requests_;
};

// The six card calls with a plain request each.
struct CallCase {
    const char *name;
    const CardCall *call;
    const char *request;
};
const CallCase kCalls[] = {
    {"ReadCard", &kReadCard, "KI|"},
    {"GuestCard", &kGuestCard, "KR|BN01|CN0|RN01020A|CT06|CO2501091200|LS1"},
    {"CardErase", &kCardErase, "KD"},
    {"Buzzer", &kBuzzer, "KB|BT50"},
    {"ReadCardID_T5557", &kCardId, "GI|T557ID"},
    {"GetCardTypeByCardDataStr", &kCardType, "GT|CDC9"},
};

constexpr char kUntouched = '#';

// What one call returned and wrote, and when (on the fake's clock).
struct Outcome {
    int result;
    std::string out;  // what was written; "#" (kUntouched) when nothing was
    unsigned startMs, endMs;
};

class CardCallSequence : public ::testing::Test {
protected:
    void SetUp() override { link.Open(); }

    Outcome Call(const CardCall &call, const std::string &request)
    {
        char out[ZAMREL_CARDDATA_BUFSIZE + 8];
        std::memset(out, kUntouched, sizeof out);
        out[sizeof out - 1] = '\0';
        const unsigned start = link.Now();
        const int result = RunCardCallSteps(call, request, out, replies, link, link);
        const std::string written = out[0] == kUntouched ? std::string(1, kUntouched) : std::string(out);
        return {result, written, start, link.Now()};
    }
    Outcome Call(const CallCase &c) { return Call(*c.call, c.request); }

    ReplySlots replies;
    FakeLink link{replies};
};

const std::string kNoCardId = "FFFFFFFFFFFFFFFF";
const std::string kNothing(1, kUntouched);

// One call on a connected link: what the service does with the request, what
// the call makes of it, and when it returns.
TEST_F(CardCallSequence, OneExchange)
{
    struct Case {
        const char *what;
        const CardCall *call;
        Answer answer;
        int result;
        std::string out;
        unsigned returnsFromMs, returnsByMs;  // after the call started
    };
    const Case cases[] = {
        {"read, answered at once", &kReadCard, {{0, "AS0|CD552101AB"}}, 0, "551501AB", 100, 100},
        {"issue, answered at once", &kGuestCard, {{0, "AS0|CD552101AB"}}, 0, "552101AB", 100, 100},
        {"erase, answered late within its wait", &kCardErase, {{2900, "AS7|CD0101"}}, 7, "0101", 3000, 3000},
        {"card id, answered late within its wait", &kCardId, {{1990, "AS0|ID0011"}}, 0, "0011", 1990, 1990},
        {"read, never answered", &kReadCard, {}, 1, kBlankCardText, 3000, 3200},
        {"erase, never answered", &kCardErase, {}, 1, kBlankCardText, 3000, 3200},
        {"beep, never answered", &kBuzzer, {}, 1, kNothing, 2000, 2200},
        {"card id, answered after its wait", &kCardId, {{2500, "AS0|ID0011"}}, 1, kNoCardId, 2000, 2100},
        {"card type, answered after its wait", &kCardType, {{2500, "AS0|CT6"}}, 1, "", 2000, 2100},
        {"read, in pieces: the first one is the reply", &kReadCard, {{50, "AS0|CD0101"}, {80, "AABB|AS9"}}, 0,
         "0101", 150, 150},
        {"card type, in pieces: the first one is the reply", &kCardType, {{50, "AS4"}, {60, "|CT6"}}, 4, "", 50, 50},
        {"beep, answered", &kBuzzer, {{10, "AS0"}}, 0, kNothing, 110, 110},
        {"card id longer than its buffer", &kCardId, {{10, "AS0|ID" + std::string(17, '1')}}, ZAMREL_FAILED,
         kNoCardId, 10, 10},
        {"status not a number", &kReadCard, {{10, "ASok|CD0101"}}, ZAMREL_FAILED, "0101", 110, 110},
    };
    link.SetReconnectMs(0);  // the times below are the service's alone
    for (const Case &c : cases) {
        ReplySlots fresh;
        replies = fresh;
        link.Script(c.answer);
        const size_t before = link.Requests().size();
        const Outcome o = Call(*c.call, "KI|");
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.out, c.out) << c.what;
        EXPECT_GE(o.endMs - o.startMs, c.returnsFromMs) << c.what;
        EXPECT_LE(o.endMs - o.startMs, c.returnsByMs) << c.what;
        EXPECT_EQ(link.Requests().size(), before + 1) << c.what;
        // Whatever the service still had to say about this request comes
        // before the next case's call.
        link.PumpUntil(5000, nullptr, nullptr);
    }
}

// Text that arrives before the request goes out (a reply to an earlier one
// that came too late, or sent unasked) never answers it: not when it was
// waiting before the call started, and not when it arrived during the
// call's pause, before or after the reset.
TEST_F(CardCallSequence, NothingReceivedBeforeTheRequestAnswersIt)
{
    for (const CallCase &c : kCalls) {
        // Arriving during a pause only exists for calls with one.
        const bool pauses = c.call->leadingPauseMs + c.call->latePauseMs > 0;
        for (unsigned strayAfterMs : {0u, 50u}) {
            if (strayAfterMs > 0 && !pauses) continue;
            const std::string when = strayAfterMs ? " (arriving during the pause)" : " (waiting before the call)";
            link.Push(strayAfterMs, "AS0|CDSTRAY|IDSTRAY|CTSTRAY");
            link.Script({{300, "AS7|CDOWN|IDOWN|CTOWN"}});
            const Outcome o = Call(c);
            EXPECT_EQ(o.result, 7) << c.name << when;
            EXPECT_EQ(o.out, c.call->output ? "OWN" : kNothing) << c.name << when;
            EXPECT_GE(o.endMs - o.startMs, 300u) << c.name << when;  // it waited for its own answer
        }
    }
    EXPECT_EQ(link.Connections(), 1);
}

// A request not answered within its wait leaves no connection a late reply
// could come back on: the next request goes out on a new one and gets its
// own answer, though the late reply was due before it.
TEST_F(CardCallSequence, AMissedReplyNeverAnswersALaterRequest)
{
    struct Case {
        const CallCase *missed;
        const CallCase *next;
    };
    const Case cases[] = {
        {&kCalls[4], &kCalls[5]},  // card id given up after 2 s; card type sent at once
        {&kCalls[0], &kCalls[4]},  // read given up after 3 s; card id sent at once
        {&kCalls[2], &kCalls[0]},  // erase given up; read, after its pause
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.missed->name) + " then " + c.next->name;
        const int connectionsBefore = link.Connections();
        // The late reply names its request; it comes 600 ms after the call
        // gave up, the next call's own answer 1 s after its request.
        const unsigned wait = c.missed->call->pollPasses * kPollPassMs;
        link.Script({{wait + 600, "AS0|CDLATE|IDLATE|CTLATE"}});
        const Outcome missed = Call(*c.missed);
        EXPECT_EQ(missed.result, 1) << what;
        link.Script({{1000, "AS0|CDOWN|IDOWN|CTOWN"}});
        const Outcome next = Call(*c.next);
        EXPECT_EQ(next.result, 0) << what;
        EXPECT_EQ(next.out, "OWN") << what;
        const auto &requests = link.Requests();
        ASSERT_GE(requests.size(), 2u) << what;
        EXPECT_EQ(requests[requests.size() - 2].connection, connectionsBefore) << what;
        EXPECT_EQ(requests.back().connection, connectionsBefore + 1) << what;
        EXPECT_EQ(requests.back().text, c.next->request) << what;
    }
    EXPECT_EQ(link.Requests().size(), 2 * (sizeof cases / sizeof cases[0]));
}

// After a restart the request waits for the new connection and goes out once
// it is made, within the call's wait; one the wait does not cover never goes
// out, and the connection, once made, carries the next request.
TEST_F(CardCallSequence, ARequestAfterARestartGoesOutOnceConnected)
{
    struct Case {
        const char *what;
        const CallCase *call;
        unsigned connectMs;
        bool answered;
    };
    const Case cases[] = {
        {"card id, connection made at once", &kCalls[4], 0, true},
        {"card id, connection made late in its wait", &kCalls[4], 1900, true},
        {"card type, connection never made within its wait", &kCalls[5], 2500, false},
        {"read, connection made during its pause", &kCalls[0], 60, true},
        {"read, connection made late in its wait", &kCalls[0], 2900, true},
        {"erase, connection never made within its wait", &kCalls[2], 3500, false},
    };
    for (const Case &c : cases) {
        link.Restart(c.connectMs);
        const int connection = link.Connections();
        const size_t before = link.Requests().size();
        link.Script({{20, "AS0|CDOWN|IDOWN|CTOWN"}});
        const Outcome o = Call(*c.call);
        if (c.answered) {
            EXPECT_EQ(o.result, 0) << c.what;
            EXPECT_EQ(o.out, "OWN") << c.what;
            ASSERT_EQ(link.Requests().size(), before + 1) << c.what;
            EXPECT_EQ(link.Requests().back().connection, connection) << c.what;
            // Out as soon as both the connection and the call were ready.
            const unsigned pauses = c.call->call->leadingPauseMs + c.call->call->latePauseMs;
            EXPECT_EQ(link.Requests().back().atMs, o.startMs + std::max(c.connectMs, pauses)) << c.what;
            continue;
        }
        EXPECT_EQ(o.result, 1) << c.what;
        // Made after the wait, the connection sends nothing of the request.
        link.PumpUntil(c.connectMs + 1000, nullptr, nullptr);
        EXPECT_EQ(link.Requests().size(), before) << c.what;
        // The next request goes out on it and is answered (the answer
        // scripted for the one that never went out).
        const Outcome next = Call(kCardId, "GI|T557ID");
        EXPECT_EQ(next.result, 0) << c.what;
        EXPECT_EQ(next.out, "OWN") << c.what;
        ASSERT_EQ(link.Requests().size(), before + 1) << c.what;
        EXPECT_EQ(link.Requests().back().connection, connection) << c.what;
    }
}

// Text that ends the wait while the request is still going out (the service
// has read only part of it) is taken as the reply, but the rest of the
// request must not run into the next one: the connection is closed, and the
// next request goes out whole on a new one.
TEST_F(CardCallSequence, AReplyWhileTheRequestIsStillGoingOutEndsItsConnection)
{
    link.ReadOnly(2);
    link.Push(150, "AS0|CDEARLY");  // after the read's pause, once the request is under way
    const Outcome first = Call(kReadCard, "KI|");
    EXPECT_EQ(first.endMs - first.startMs, 150u);  // the text ended the wait, no miss
    link.Script({{30, "AS0|IDOWN"}});
    const Outcome next = Call(kCardId, "GI|T557ID");
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.out, "OWN");
    ASSERT_EQ(link.Requests().size(), 1u);  // the cut request never reached the service whole
    EXPECT_EQ(link.Requests()[0].text, "GI|T557ID");
    EXPECT_EQ(link.Requests()[0].connection, 2);
}

// Before any link: the pauses, then failure, with nothing written.
TEST(CardCallWithoutLink, FailsAfterItsPausesWritingNothing)
{
    for (const CallCase &c : kCalls) {
        ReplySlots replies;
        FakeLink link(replies);
        char out[8] = "#######";
        EXPECT_EQ(RunCardCallSteps(*c.call, c.request, out, replies, link, link), ZAMREL_FAILED) << c.name;
        EXPECT_STREQ(out, "#######") << c.name;
        EXPECT_EQ(link.Now(), c.call->leadingPauseMs + c.call->latePauseMs) << c.name;
        EXPECT_TRUE(link.Requests().empty()) << c.name;
    }
}

}  // namespace
}  // namespace zamrel
