// The exported functions of Zamrel, apart from the file fetch.
#include "zamrel.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Un_main.h"
#include "core/card_call.h"
#include "core/card_data.h"
#include "core/constants.h"
#include "platform/message_pump.h"

namespace zamrel {

TForm_stocket *LinkModule = nullptr;
bool LinkOpen = false;
ReplySlots Replies;

namespace {

std::vector<TForm_stocket *> AllModules;

}  // namespace

TForm_stocket *NewLinkModule()
{
    AllModules.reserve(AllModules.size() + 1);  // no failure once the module exists
    LinkModule = new TForm_stocket(Replies);
    AllModules.push_back(LinkModule);
    return LinkModule;
}

void DropReceivedOnAllModules()
{
    for (TForm_stocket *module : AllModules) module->fclient.DropReceived();
}

namespace {

// Set while a card call waits. The reply slots are shared, so a second card
// call entered meanwhile (from a window handler its wait dispatches, or from
// another thread) would take or wipe the first call's reply.
std::atomic<bool> CardCallBusy{false};

bool SocketConnected(void *module) { return static_cast<TForm_stocket *>(module)->fclient.Connected(); }

bool AimAtLockService(TForm_stocket &module)
{
    module.fclient.Deactivate();
    module.fclient.SetHost(kServiceHost);
    module.fclient.SetPort(kServicePort);
    return module.fclient.Activate();
}

void CopyOut(const std::string &text, char *out)
{
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// The card-call sequence's view of the library: the link's module, every
// module's socket, and the calling thread's message pump.
class LinkTransport final : public Transport, public Pump {
public:
    Connection *Link() override { return LinkModule; }
    void DropReceived() override { DropReceivedOnAllModules(); }
    bool PumpUntil(unsigned ms, DonePredicate done, void *context) override
    {
        return platform::PumpUntil(ms, done, context);
    }
};

// The link's socket reports to the thread that opened it. A call from any
// other thread could never see its reply, and a connection it made again
// would report to nobody's wait, so it is refused before it touches
// anything: no pause, no reset, nothing sent, the link's own thread left to
// its next call. (Once that thread has ended, every thread is another one
// until the link is opened again.)
bool OnTheLinksThread()
{
    TForm_stocket *module = LinkModule;
    return !module || module->fclient.ReportsToThisThread();
}

int RunCardCall(const CardCall &call, const std::string &request, char *out) noexcept
{
    if (!OnTheLinksThread()) return ZAMREL_FAILED;
    if (CardCallBusy.exchange(true)) return ZAMREL_FAILED;
    int result;
    try {
        LinkTransport transport;
        result = RunCardCallSteps(call, request, out, Replies, transport, transport);
    } catch (...) {
        result = ZAMREL_FAILED;
    }
    CardCallBusy = false;
    return result;
}

// Refuses caller texts that cannot go into a request line, at once: no
// pause, no reset, nothing sent. Builds the request inside the guard against
// exceptions: even a failed allocation must end as a result code.
template <typename Build>
int CardExport(const CardCall &call, std::initializer_list<const char *> texts, Build build, char *out) noexcept
{
    for (const char *text : texts)
        if (!IsRequestText(text)) return ZAMREL_FAILED;
    try {
        return RunCardCall(call, build(), out);
    } catch (...) {
        return ZAMREL_FAILED;
    }
}

template <typename Decode>
int DecoderExport(const char *cardHexStr, char *out, Decode decode) noexcept
{
    try {
        std::string text;
        if (!out || !decode(cardHexStr ? cardHexStr : "", text)) return ZAMREL_FAILED;
        CopyOut(text, out);
        return ZAMREL_OK;
    } catch (...) {
        return ZAMREL_FAILED;
    }
}

}  // namespace
}  // namespace zamrel

using namespace zamrel;

// ---- The link ----------------------------------------------------------

extern "C" int ZAMREL_CALL ConnectToServer(const char *, const char *)
{
    try {
        if (LinkOpen) {
            // Restart: no wait for the new connection.
            return AimAtLockService(*LinkModule) ? 0 : 1;
        }
        // The module a previous opening made stays alive with its connection.
        NewLinkModule();
        FetchStarted = 0;
        const bool started = AimAtLockService(*LinkModule);
        bool connected = started && platform::PumpUntil(kConnectPasses * kPollPassMs, SocketConnected, LinkModule);
        // Marked open also when the link could not even be set up: the next
        // call restarts this link at once instead of making yet another.
        LinkOpen = true;
        if (!started) return 1;
        platform::PumpUntil(kSettleMs);
        // Not connected is reported, though the link stays marked open.
        return connected ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

extern "C" int ZAMREL_CALL initializeUSB(int) { return ConnectToServer("1", "2"); }

extern "C" void ZAMREL_CALL CloseUSB(int) { LinkOpen = false; }

extern "C" void ZAMREL_CALL DisConnect() {}

// ---- Card calls ----------------------------------------------------------

extern "C" int ZAMREL_CALL ReadCard(int, char *cardData)
{
    return CardExport(kReadCard, {}, [] { return ReadCardRequest(); }, cardData);
}

extern "C" int ZAMREL_CALL GuestCard(int, int, int cardNo, int dai, int, int, const char *,
                                     const char *eTime, const char *lockNo, char *cardData)
{
    return CardExport(kGuestCard, {eTime, lockNo}, [&] { return GuestCardRequest(cardNo, dai, eTime, lockNo); }, cardData);
}

extern "C" int ZAMREL_CALL CardErase(int, int, char *cardData)
{
    return CardExport(kCardErase, {}, [] { return CardEraseRequest(); }, cardData);
}

extern "C" int ZAMREL_CALL Buzzer(int, int beep)
{
    return CardExport(kBuzzer, {}, [&] { return BuzzerRequest(beep); }, nullptr);
}

extern "C" int ZAMREL_CALL ReadCardID_T5557(int, char *cardId)
{
    return CardExport(kCardId, {}, [] { return CardIdRequest(); }, cardId);
}

extern "C" int ZAMREL_CALL GetCardTypeByCardDataStr(const char *cardHexStr, char *cardType)
{
    return CardExport(kCardType, {cardHexStr}, [&] { return CardTypeRequest(cardHexStr); }, cardType);
}

// ---- Local decoders -----------------------------------------------------

extern "C" int ZAMREL_CALL GetGuestLockNoByCardDataStr(int, const char *cardHexStr, char *lockNo)
{
    return DecoderExport(cardHexStr, lockNo, DecodeLockNo);
}

extern "C" int ZAMREL_CALL GetGuestETimeByCardDataStr(int, const char *cardHexStr, char *eTime)
{
    return DecoderExport(cardHexStr, eTime, DecodeCheckOutTime);
}

// ---- Version and unsupported functions -----------------------------------

extern "C" int ZAMREL_CALL GetDLLVersion(char *version)
{
    if (!version) return ZAMREL_FAILED;
    std::memcpy(version, kVersionText, sizeof kVersionText);
    return ZAMREL_OK;
}

extern "C" int ZAMREL_CALL DirectReadUSB(int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL DirectWriteUSB(int, int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL a_hex(int, int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL hex_a(int, int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL GetOpenRecordByDataStr(int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL ReadRecord(int, int) { return ZAMREL_UNSUPPORTED; }
extern "C" int ZAMREL_CALL LimitCard(int, int, int, int, int, int, int) { return ZAMREL_UNSUPPORTED; }
