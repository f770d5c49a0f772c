/*
 * A caller of Zamrel.dll built with Microsoft's kind of tools (clang-cl and
 * lld-link) against the shipped header and import library Zamrel.lib, the
 * way a Visual C++ integrator builds. The same file is compiled as C and as
 * C++. There is no Windows SDK and no C runtime here: the program declares
 * the few system functions it needs and starts at its own entry point.
 *
 * It calls all 21 functions of the library through the header's function
 * pointer types, first without a lock service, then against the simulator
 * locksim.exe, which it starts from its own folder. Exit status 0 when every
 * check passed.
 */
#include "zamrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* These declarations must agree with the system's own in width, order and calling convention,
   since no system header is here to check them. DWORD can be unsigned long because that type has
   32 bits on Windows at both widths. */
typedef void *HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
#ifdef _WIN64
/* A socket is an unsigned integer as wide as a pointer, so its type has to follow the target. */
typedef unsigned __int64 SOCKET;
#else
typedef unsigned int SOCKET;
#endif

/* Laid out as the system's STARTUPINFOA. The order and widths of the members fix the offsets that
   CreateProcessA reads, so none may be moved or dropped. */
typedef struct {
    DWORD cb;
    char *reserved, *desktop, *title;
    DWORD x, y, xSize, ySize, xCountChars, yCountChars, fillAttribute, flags;
    unsigned short showWindow, reserved2Size;
    unsigned char *reserved2;
    HANDLE stdInput, stdOutput, stdError;
} StartupInfo;

typedef struct {
    HANDLE process, thread;
    DWORD processId, threadId;
} ProcessInfo;

/* Matches the IPv4 socket address: 2 + 2 + 4 + 8 = 16 bytes, the size passed to connect(). */
typedef struct {
    short family;
    unsigned short port;    /* network byte order */
    unsigned long address;  /* network byte order */
    char zero[8];
} SocketAddress;

__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void *data, DWORD size, DWORD *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) DWORD __stdcall GetModuleFileNameA(void *module, char *path, DWORD size);
__declspec(dllimport) BOOL __stdcall CreateProcessA(const char *application, char *commandLine, void *processAttributes,
                                                    void *threadAttributes, BOOL inheritHandles, DWORD flags,
                                                    void *environment, const char *folder, StartupInfo *startup,
                                                    ProcessInfo *info);
__declspec(dllimport) BOOL __stdcall TerminateProcess(HANDLE process, unsigned code);
__declspec(dllimport) DWORD __stdcall WaitForSingleObject(HANDLE handle, DWORD ms);
__declspec(dllimport) void __stdcall Sleep(DWORD ms);
__declspec(dllimport) int __stdcall WSAStartup(unsigned short version, void *data);
__declspec(dllimport) SOCKET __stdcall socket(int family, int type, int protocol);
__declspec(dllimport) int __stdcall connect(SOCKET s, const SocketAddress *address, int size);
__declspec(dllimport) int __stdcall closesocket(SOCKET s);

#ifdef __cplusplus
}
#endif

#define STD_OUTPUT_HANDLE ((DWORD)-11)

/* Raised by Check for each failed check and turned into the exit status at the end. Being static,
   the simulator's process handle below starts as null, which StopSimulator relies on. */
static int failures;
static StartupInfo simulatorStartup;
static ProcessInfo simulator;
static unsigned char winsockData[1024]; /* WSADATA is smaller on both widths */

static unsigned Length(const char *text)
{
    unsigned n = 0;
    while (text[n]) ++n;
    return n;
}

static void Say(const char *text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, Length(text), &written, 0);
}

/* A text shorter than the prefix is handled without reading past its end: its closing zero differs
   from the prefix character at that place, so the loop returns there. */
static int StartsWith(const char *text, const char *prefix)
{
    unsigned i;
    for (i = 0; prefix[i]; ++i)
        if (text[i] != prefix[i]) return 0;
    return 1;
}

/* The prefix test must come first: once it holds, a has at least Length(b) characters, so the
   index of the last test lies within a or on its closing zero. */
static int SameText(const char *a, const char *b) { return StartsWith(a, b) && a[Length(b)] == 0; }

static void Check(int passed, const char *what, const char *detail)
{
    Say(passed ? "ok     " : "FAIL   ");
    Say(what);
    if (detail) {
        Say("  [");
        Say(detail);
        Say("]");
    }
    Say("\r\n");
    if (!passed) ++failures;
}

/* Writes value in decimal and returns text, which needs 12 bytes: a sign, ten digits and the
   closing zero. The magnitude is taken in unsigned arithmetic, because negating the lowest int
   would overflow; -2147483648 gives 2147483648. */
static char *IntText(int value, char *text)
{
    char digits[12];
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    int n = 0, i = 0;
    /* Digits come out lowest first and are copied back in reverse: 120 is stored as 0, 2, 1.
       Testing at the end of the loop makes 0 yield one digit instead of none. */
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) text[i++] = '-';
    while (n) text[i++] = digits[--n];
    text[i] = 0;
    return text;
}

static void CheckResult(int result, int expected, const char *what)
{
    char text[12];
    Check(result == expected, what, IntText(result, text));
}

/* Starts locksim.exe from this program's folder and waits until it accepts
 * connections on the lock service's port. */
static int StartSimulator(void)
{
    /* Large enough for the longest path the buffer below can hold: a quote, 512 characters of
       path, 11 of program name, 31 of arguments and the closing zero make 556. */
    static char commandLine[600];
    /* Begins with the quote that closes the program's path, so a folder name with spaces stays
       part of one argument. */
    static const char arguments[] = "\" --hotel 70000 --chip 5A3C91E2";
    char path[512];
    SocketAddress address;
    DWORD n = GetModuleFileNameA(0, path, sizeof path), slash = 0, i, k = 0;
    int attempt;
    for (i = 0; i < n; ++i)
        if (path[i] == '\\' || path[i] == '/') slash = i + 1;
    commandLine[k++] = '"';
    for (i = 0; i < slash; ++i) commandLine[k++] = path[i];
    for (i = 0; "locksim.exe"[i]; ++i) commandLine[k++] = "locksim.exe"[i];
    for (i = 0; arguments[i]; ++i) commandLine[k++] = arguments[i];
    commandLine[k] = 0;
    /* The system reads this size to know the structure's layout, so it must be set before the
       call; the other members stay zero from static storage. */
    simulatorStartup.cb = sizeof simulatorStartup;
    if (!CreateProcessA(0, commandLine, 0, 0, 0, 0, 0, 0, &simulatorStartup, &simulator)) return 0;

    WSAStartup(0x0202, winsockData);
    address.family = 2; /* AF_INET */
    /* Swaps the two bytes for network order on this little-endian machine: a port of 0x1234 would
       become 0x3412. */
    address.port = (unsigned short)(((ZAMREL_SERVICE_PORT & 0xFF) << 8) | (ZAMREL_SERVICE_PORT >> 8));
    address.address = 0x0100007F; /* 127.0.0.1 */
    for (i = 0; i < 8; ++i) address.zero[i] = 0;
    for (attempt = 0; attempt < 1200; ++attempt) { /* up to 2 minutes: the emulated guest is slow */
        /* Each attempt uses a socket of its own and closes it even on success, so the probe proves
           that the port accepts and leaves no connection open for the checks that follow. */
        SOCKET s = socket(2, 1, 6); /* TCP */
        int connected = connect(s, &address, sizeof address) == 0;
        closesocket(s);
        if (connected) return 1;
        Sleep(100);
    }
    return 0;
}

static void StopSimulator(void)
{
    if (!simulator.process) return;
    TerminateProcess(simulator.process, 0);
    /* Termination is only requested by the call above, so this waits, for at most 10 s, until the
       process has really gone and its port with it. */
    WaitForSingleObject(simulator.process, 10000);
}

#ifdef __cplusplus
/* C linkage gives the entry point the same plain name in both builds, so the linker finds it
   either way. With no runtime around it, the function must end through ExitProcess. */
extern "C"
#endif
    void
    Start(void)
{
    /* Each function through its pointer type: a type that differs from the
     * prototype does not compile (C++) or warns (C, /WX). */
    ZAMREL_PFN_ConnectToServer connectToServer = ConnectToServer;
    ZAMREL_PFN_initializeUSB initialize = initializeUSB;
    ZAMREL_PFN_CloseUSB closeUsb = CloseUSB;
    ZAMREL_PFN_DisConnect disconnect = DisConnect;
    ZAMREL_PFN_ReadCard readCard = ReadCard;
    ZAMREL_PFN_GuestCard guestCard = GuestCard;
    ZAMREL_PFN_CardErase cardErase = CardErase;
    ZAMREL_PFN_Buzzer buzzer = Buzzer;
    ZAMREL_PFN_ReadCardID_T5557 readCardId = ReadCardID_T5557;
    ZAMREL_PFN_GetCardTypeByCardDataStr cardType = GetCardTypeByCardDataStr;
    ZAMREL_PFN_GetGuestLockNoByCardDataStr lockNumber = GetGuestLockNoByCardDataStr;
    ZAMREL_PFN_GetGuestETimeByCardDataStr checkOut = GetGuestETimeByCardDataStr;
    ZAMREL_PFN_GetDLLVersion version = GetDLLVersion;
    ZAMREL_PFN_GetGGFile fetch = GetGGFile;
    ZAMREL_PFN_DirectReadUSB directRead = DirectReadUSB;
    ZAMREL_PFN_DirectWriteUSB directWrite = DirectWriteUSB;
    ZAMREL_PFN_a_hex aHex = a_hex;
    ZAMREL_PFN_hex_a hexA = hex_a;
    ZAMREL_PFN_GetOpenRecordByDataStr openRecord = GetOpenRecordByDataStr;
    ZAMREL_PFN_ReadRecord readRecord = ReadRecord;
    ZAMREL_PFN_LimitCard limitCard = LimitCard;

    char card[ZAMREL_CARDDATA_BUFSIZE];
    char type[ZAMREL_CARDTYPE_BUFSIZE];
    char id[ZAMREL_CARDID_BUFSIZE];
    char lock[ZAMREL_LOCKNO_BUFSIZE];
    char time[ZAMREL_TIME_BUFSIZE];
    char versionText[ZAMREL_VERSION_BUFSIZE];

    Say("Without a lock service\r\n");
    /* Has to come before the first connection: once a link has been made, this failure could no
       longer be seen. */
    CheckResult(readCard(1, card), ZAMREL_FAILED, "ReadCard before any link fails");
    CheckResult(directRead(1, 2), ZAMREL_UNSUPPORTED, "DirectReadUSB");
    CheckResult(directWrite(1, 2, 3), ZAMREL_UNSUPPORTED, "DirectWriteUSB");
    CheckResult(aHex(1, 2, 3), ZAMREL_UNSUPPORTED, "a_hex");
    CheckResult(hexA(1, 2, 3), ZAMREL_UNSUPPORTED, "hex_a");
    CheckResult(openRecord(1, 2), ZAMREL_UNSUPPORTED, "GetOpenRecordByDataStr");
    CheckResult(readRecord(1, 2), ZAMREL_UNSUPPORTED, "ReadRecord");
    CheckResult(limitCard(1, 2, 3, 4, 5, 6, 7), ZAMREL_UNSUPPORTED, "LimitCard");
    CheckResult(version(versionText), ZAMREL_OK, "GetDLLVersion");
    Check(SameText(versionText, ZAMREL_VERSION_TEXT), "version text", versionText);
    CheckResult(lockNumber(0, ZAMREL_BLANK_CARD, lock), ZAMREL_OK, "GetGuestLockNoByCardDataStr on the blank card");
    Check(SameText(lock, "7F7F7F"), "its lock number", lock);
    CheckResult(checkOut(0, ZAMREL_BLANK_CARD, time), ZAMREL_OK, "GetGuestETimeByCardDataStr on the blank card");
    Check(SameText(time, "2415313163"), "its check-out time", time);
    CheckResult(fetch("127.0.0.1", "no port", "A", 0, "C:\\", 0), ZAMREL_FETCH_FAILED,
                "GetGGFile with a port that is not a number");

    Say("Against the simulator\r\n");
    /* A failed check is counted and the run goes on, so if the simulator did not start, the checks
       below still run and add their own failures. */
    Check(StartSimulator(), "locksim.exe started and listening", 0);
    CheckResult(connectToServer(0, 0), 0, "ConnectToServer");
    disconnect();
    closeUsb(0);
    CheckResult(initialize(1), 0, "initializeUSB after CloseUSB (a new link)");
    CheckResult(buzzer(1, 50), ZAMREL_OK, "Buzzer");
    /* The hotel is the one the simulator was started with. 70000 is 1 x 65536 + 4464, and 4464 is
       below 16384, so a card can hold it. */
    CheckResult(guestCard(1, 70000, 0, 1, 0, 0, "2501011200", "3012161200", "01020A", card), ZAMREL_OK, "GuestCard");
    Check(StartsWith(card, "5521"), "the written card's data", card);
    CheckResult(readCard(1, card), ZAMREL_OK, "ReadCard");
    /* The same card comes back with 5515 where the write gave 5521. This data replaces the written
       data in the buffer, so the decoders below work on what was read from the card. */
    Check(StartsWith(card, "5515"), "the card read", card);
    CheckResult(lockNumber(70000, card, lock), ZAMREL_OK, "GetGuestLockNoByCardDataStr");
    Check(SameText(lock, "01020A"), "its lock number", lock);
    CheckResult(checkOut(70000, card, time), ZAMREL_OK, "GetGuestETimeByCardDataStr");
    Check(SameText(time, "3012161200"), "its check-out time", time);
    CheckResult(cardType(card, type), ZAMREL_OK, "GetCardTypeByCardDataStr");
    Check(type[0] == '6', "a guest card", type);
    CheckResult(readCardId(1, id), ZAMREL_OK, "ReadCardID_T5557");
    /* The serial given to the simulator on its command line. */
    Check(SameText(id, "5A3C91E2"), "the chip serial", id);
    CheckResult(cardErase(1, 70000, card), ZAMREL_OK, "CardErase");
    CheckResult(readCard(1, card), ZAMREL_OK, "ReadCard after erasing");
    /* The length is tested first, so that the comparison at offset 24 cannot start beyond the
       text's end. */
    Check(Length(card) > 32 && StartsWith(card + 24, "FFFFFFFF"), "a blank card", card);
    StopSimulator();

    Say(failures ? "FAILED\r\n" : "PASSED\r\n");
    ExitProcess(failures ? 1 : 0);
}
