// GetGGFile: asking a file server for a file.
#include "zamrel.h"

#include "Un_main.h"
#include "core/constants.h"
#include "platform/files.h"
#include "platform/message_pump.h"

namespace zamrel {

int FetchStatus = 0;
std::string FetchFileName;
int FetchStarted = 0;
int FetchPhase = 0;

namespace {

bool StatusKnown(void *) { return FetchStatus != -1; }
bool TransferStarted(void *) { return FetchStarted != 0; }
bool TransferDone(void *) { return FetchPhase == 2; }

// False, before anything is sent, when the connection cannot even be
// started: no host, a port that is not a number, or what makes
// ClientSocket::Activate fail.
bool ConnectFetchModule(TForm_stocket &module, const char *host, const char *port)
{
    int portNumber;
    if (!host || !*host || !port || !ParseStatus(port, portNumber)) return false;
    module.fclient.SetHost(host);
    module.fclient.SetPort(portNumber);
    return module.fclient.Activate();
}

enum class FetchOutcome { LocalCopy, NoAnswer, Transferred };

FetchOutcome Fetch(TForm_stocket &module, const std::string &code, const std::string &folder)
{
    auto send = [&](const char *command) { module.fclient.SendText(FetchRequest(command, code.c_str())); };
    // Each request goes out within the wait that follows it, or never.
    auto await = [&](unsigned passes, unsigned passMs, platform::DonePredicate done) {
        bool happened = platform::PumpUntil(passes * passMs, done);
        module.fclient.CancelSend();
        return happened;
    };

    platform::PumpUntil(kFetchConnectMs);
    send("GS");
    await(kFetchStatusPasses, kFetchStatusPassMs, StatusKnown);
    if (FetchStatus == 0) {
        bool closed = !folder.empty() && folder.back() == '\\';
        if (platform::FileExists(folder + (closed ? "" : "\\") + FetchFileName)) return FetchOutcome::LocalCopy;
    }

    send("GB");
    if (!await(kFetchStartPasses, kFetchStartPassMs, TransferStarted)) return FetchOutcome::NoAnswer;

    send("GF");
    if (await(kFetchDonePasses, kFetchDonePassMs, TransferDone)) send("GM");
    FetchPhase = 0;
    FetchStarted = 0;
    return FetchOutcome::Transferred;
}

}  // namespace
}  // namespace zamrel

using namespace zamrel;

extern "C" int ZAMREL_CALL GetGGFile(const char *host, const char *port, const char *code, int,
                                     const char *folder, int)
{
    // A file code that cannot go into a request line is refused before
    // anything else happens: the link stays as it is.
    if (!IsRequestText(code)) return ZAMREL_FETCH_FAILED;
    int result;
    TForm_stocket *module = nullptr;
    try {
        FetchStarted = 0;
        FetchPhase = 0;
        FetchFileName.clear();
        FetchStatus = -1;
        std::string codeText = code ? code : "";
        std::string folderText = folder ? folder : "";

        // The new module becomes the link: card calls now go to the file
        // server until ConnectToServer aims the link back.
        module = NewLinkModule();
        if (!ConnectFetchModule(*module, host, port)) return ZAMREL_FETCH_FAILED;

        switch (Fetch(*module, codeText, folderText)) {
        case FetchOutcome::LocalCopy: return ZAMREL_FETCH_OK;  // no closing wait
        case FetchOutcome::NoAnswer: return ZAMREL_FETCH_NO_ANSWER;
        case FetchOutcome::Transferred: result = ZAMREL_FETCH_OK; break;
        }
    } catch (...) {
        result = ZAMREL_FETCH_FAILED;
    }
    platform::PumpUntil(kFetchCloseMs);
    if (module) module->fclient.CancelSend();
    DisConnect();
    return result;
}
