// GetGGFile: asking a file server for a file.
#include "zamrel.h"

#include <windows.h>

#include "Un_main.h"
#include "constants.h"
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

bool FileExists(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns -2 before anything is sent when the connection cannot be set up.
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

    PumpWait(kFetchConnectMs);
    send("GS");
    platform::PumpUntil(kFetchStatusPasses * kFetchStatusPassMs, StatusKnown, nullptr);
    if (FetchStatus == 0) {
        bool closed = !folder.empty() && folder.back() == '\\';
        if (FileExists(folder + (closed ? "" : "\\") + FetchFileName)) return FetchOutcome::LocalCopy;
    }

    send("GB");
    if (!platform::PumpUntil(kFetchStartPasses * kFetchStartPassMs, TransferStarted, nullptr))
        return FetchOutcome::NoAnswer;

    send("GF");
    if (platform::PumpUntil(kFetchDonePasses * kFetchDonePassMs, TransferDone, nullptr)) send("GM");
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
    int result;
    try {
        FetchStarted = 0;
        FetchPhase = 0;
        FetchFileName.clear();
        FetchStatus = -1;
        std::string codeText = code ? code : "";
        std::string folderText = folder ? folder : "";

        // The new module becomes the link: card calls now go to the file
        // server until ConnectToServer aims the link back.
        LinkModule = new TForm_stocket();
        if (!ConnectFetchModule(*LinkModule, host, port)) return ZAMREL_FETCH_FAILED;

        switch (Fetch(*LinkModule, codeText, folderText)) {
        case FetchOutcome::LocalCopy: return ZAMREL_FETCH_OK;  // no closing wait
        case FetchOutcome::NoAnswer: return ZAMREL_FETCH_NO_ANSWER;
        case FetchOutcome::Transferred: result = ZAMREL_FETCH_OK; break;
        }
    } catch (...) {
        result = ZAMREL_FETCH_FAILED;
    }
    PumpWait(kFetchCloseMs);
    DisConnect();
    return result;
}
