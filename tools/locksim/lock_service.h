// The lock service as the library sees it: one request line in, one reply
// out, with an encoder that holds one simulated card. No sockets and no
// clock here; the server feeds it requests and the current time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card_writer.h"

namespace locksim {

// Status codes of this simulator. 0 is success; 1 and 10 are left alone,
// since the library gives them meanings of its own.
enum Status : int {
    kOk = 0,
    kBadRequest = 2,   // unknown command, or a field missing or malformed
    kNoCard = 3,       // the operation needs a card on the encoder
    kBadLockNo = 4,    // not six hex characters, or a byte above 7F
    kBadTime = 5,      // not a calendar time, or a year a card cannot hold
};

struct Settings {
    unsigned long hotelId = 1;             // ValidHotelId
    std::string chipSerial = "5A3C91E2";   // ValidChipSerial
    bool cardPresent = true;               // a blank card lies on the encoder
    unsigned delayMs = 0;                  // before every reply
    bool silent = false;                   // read requests, never answer
    int failStatus = 0;                    // answered alone, instead of the
    unsigned failCount = 0;                // next failCount operations
    bool englishCardTypes = false;         // card type names in English, not
                                           // in Chinese (code page 936)
};

// What to do about one request.
struct Answer {
    bool send = true;
    std::string reply;     // the whole reply, sent in one piece
    std::string note;      // a few words for the person watching
    unsigned delayMs = 0;  // wait this long before sending
};

class LockService {
public:
    explicit LockService(const Settings &settings);

    Answer Handle(std::string_view request, const CardTime &now);

    // Changes while running (the desk's commands and the tests use these).
    void FailNext(int status, unsigned count);
    void SetDelay(unsigned ms) { settings_.delayMs = ms; }
    void SetSilent(bool silent) { settings_.silent = silent; }
    void RemoveCard() { card_.clear(); }
    void PutBlankCard() { card_ = BlankCardText(settings_.chipSerial); }
    void PutCard(std::string cardText) { card_ = std::move(cardText); }
    // Writes a guest card onto the encoder as an issue request does; the
    // service fills in its hotel, chip and issue count.
    void WriteGuestCard(GuestCardFields fields);

    // The card data string of the card on the encoder; empty: none.
    const std::string &Card() const { return card_; }
    // What it was started with, as changed since; failCount counts down.
    const Settings &CurrentSettings() const { return settings_; }

private:
    Answer Reply(int status, std::string note, std::string fields = {}) const;
    Answer ReadCard(const std::vector<std::string> &fields) const;
    Answer Erase(const std::vector<std::string> &fields);
    Answer Beep(const std::vector<std::string> &fields) const;
    Answer CardId(const std::vector<std::string> &fields) const;
    Answer CardType(const std::vector<std::string> &fields) const;
    Answer Issue(const std::vector<std::string> &fields, const CardTime &now);

    Settings settings_;
    std::string card_;
    unsigned issueCount_ = 0;
};

// The commands of the requests it answers.
constexpr const char *kRequestCommands[] = {"KI", "KD", "KB", "GI", "GT", "KR"};

// The command of a request: its first field ("KR" of "KR|BN01|..."), trimmed.
std::string RequestCommand(std::string_view request);

// The requests in one received piece of text. The library sends each request
// alone, without a line end; a person typing into a terminal ends each with
// one. Blank lines are dropped, each line is trimmed of control characters.
std::vector<std::string> SplitRequests(std::string_view received);

// The text with every byte outside printable ASCII shown as \xHH, so that a
// log line stays one line.
std::string Printable(std::string_view text);

}  // namespace locksim
