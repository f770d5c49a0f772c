// One card call's exchange with the lock service: pause, reset, drop, send,
// wait, collect, and what becomes of the connection. It runs over the three
// small interfaces below: the library gives it its socket and message pump,
// the host tests a fake lock service on a clock of their own.
#pragma once

#include <string>

#include "core/protocol.h"

namespace zamrel {

// Checked during a wait; true ends it.
using DonePredicate = bool (*)(void *context);

// The calling thread's wait. What the connections report (a connection made,
// data arrived) is taken in only while it waits: arrived data goes into the
// reply slots then.
class Pump {
public:
    // Waits `ms` milliseconds, or until `done` (checked before the first
    // sleep and after each report taken in) returns true; returns whether
    // `done` ended it. 0 returns false at once, taking nothing in. A null
    // `done` waits the whole time.
    virtual bool PumpUntil(unsigned ms, DonePredicate done, void *context) = 0;

protected:
    ~Pump() = default;
};

// The connection a request goes out on.
class Connection {
public:
    // Hands the request over without waiting: what cannot go out at once
    // (all of it while the connection is still being made) goes out during
    // later waits. After CloseUntilNextSend it first starts a new connection
    // to the same place; with no connection at all it sends nothing.
    virtual void Send(const std::string &request) = 0;
    virtual bool Connected() const = 0;
    // Some of what Send was given has not gone out yet.
    virtual bool Sending() const = 0;
    // Closes the connection; the next Send starts a new one.
    virtual void CloseUntilNextSend() = 0;
    // Gives up what has not gone out yet. A request already cut short would
    // run into the next one, so then the connection is closed (and the next
    // Send starts none).
    virtual void CancelSend() = 0;

protected:
    ~Connection() = default;
};

// Where requests go and replies come from.
class Transport {
public:
    // The connection requests go out on now; null while there is none (no
    // link opened yet).
    virtual Connection *Link() = 0;
    // Throws away what has arrived on every connection whose replies land in
    // the slots, taken in or not.
    virtual void DropReceived() = 0;

protected:
    ~Transport() = default;
};

// What differs between the card calls.
struct CardCall {
    unsigned leadingPauseMs;   // before the reset
    unsigned latePauseMs;      // after the reset, before the request
    unsigned pollPasses;       // the reply's wait, in kPollPassMs
    bool resetsCardId;
    bool rewritesPrefix;
    std::string ReplySlots::*output;  // null: no output buffer
    unsigned maxOutputLen;
    const char *overflowText;  // written instead of a reply field that does not fit
};

extern const CardCall kReadCard, kGuestCard, kCardErase, kBuzzer, kCardId, kCardType;

// One exchange: `out` receives the call's output field (the reset value when
// none came), and the result is the reply's status, 1 without one, or
// ZAMREL_FAILED (no link, no `out` for a call with output, a status that is
// not a number, a field longer than the call's buffer). A request not
// answered within the wait, or still going out when the answer came, leaves
// its connection closed: the next request goes out on a new one, and a late
// reply can answer nothing. May throw (a failed allocation).
int RunCardCallSteps(const CardCall &call, const std::string &request, char *out, ReplySlots &replies,
                     Transport &transport, Pump &pump);

}  // namespace zamrel
