/*
 * zamrel_standin.c -- a stand-in for Zamrel.dll with the 21 functions of
 * include/zamrel.h, for testing a binding where the real library cannot run
 * (a Linux Python, for one). It talks to no lock service: each function
 * writes one line to a log and answers from a table.
 *
 * Log: one line per call, the function's name, then its arguments in order,
 * separated by spaces: an int in decimal, an input text as "t:" followed by
 * the hexadecimal of its bytes up to the terminating zero (so the test sees
 * exactly the bytes that arrived: 8-bit or not), "null" for a null pointer,
 * "buf" for a non-null output buffer.
 *
 * Answers: each function returns the result of its table entry and, when it
 * has an output, copies the entry's text into it (terminating zero included).
 * Like the library it writes nothing when the output pointer is null, and
 * then returns ZAMREL_FAILED. StandIn_Answer changes an entry.
 *
 * Control functions (not part of the library's interface):
 *   StandIn_Reset()                    empty log, default answers, no delay
 *   StandIn_Log()                      the log so far
 *   StandIn_Answer(name, result, text) set a function's answer
 *   StandIn_Delay(ms)                  card functions take this long
 *
 * Calls come one at a time (the bindings make them on one thread): there is
 * no locking.
 *
 * Builds natively (cc -shared -fPIC) and for Windows (MinGW: add -Wl,--kill-at
 * for the 32-bit DLL's undecorated stdcall names).
 */
#define ZAMREL_STATIC /* exports of our own, not imports */
#include "zamrel.h"

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#  include <windows.h>
/* No dllexport anywhere: MinGW then exports every function. */
#  define STANDIN_EXPORT
static void SleepMs(int ms) { Sleep((DWORD)ms); }
#else
#  include <time.h>
#  define STANDIN_EXPORT __attribute__((visibility("default")))
static void SleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

/* ---- Log ---------------------------------------------------------------- */

static char g_log[1 << 16];
static size_t g_logLen;

static void Append(const char *text)
{
    size_t n = strlen(text);
    if (g_logLen + n >= sizeof g_log) {
        /* A test never logs this much; say so rather than cut a line. */
        static const char full[] = "LOG FULL\n";
        memcpy(g_log + sizeof g_log - sizeof full, full, sizeof full);
        g_logLen = sizeof g_log - 1;
        return;
    }
    memcpy(g_log + g_logLen, text, n + 1);
    g_logLen += n;
}

static void LogName(const char *name) { Append(name); }
static void LogEnd(void) { Append("\n"); }

static void LogInt(int value)
{
    char text[16];
    snprintf(text, sizeof text, " %d", value);
    Append(text);
}

static void LogText(const char *text)
{
    if (!text) {
        Append(" null");
        return;
    }
    Append(" t:");
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", *p);
        Append(hex);
    }
}

static void LogBuffer(const char *buffer) { Append(buffer ? " buf" : " null"); }

/* ---- Answers ------------------------------------------------------------ */

struct Answer {
    const char *name;
    int result;
    char text[256];
};

/* Card type text "6" + 宾客卡 (guest card) in code page 936. */
#define STANDIN_GUEST_TYPE "6\xb1\xf6\xbf\xcd\xbf\xa8"
#define STANDIN_CARD "551501020A2512161200000000000000000000000000"

static const struct Answer kDefaults[] = {
    {"ConnectToServer", ZAMREL_OK, ""},
    {"initializeUSB", ZAMREL_OK, ""},
    {"ReadCard", ZAMREL_OK, STANDIN_CARD},
    {"GuestCard", ZAMREL_OK, STANDIN_CARD},
    {"CardErase", ZAMREL_OK, ZAMREL_BLANK_CARD},
    {"Buzzer", ZAMREL_OK, ""},
    {"ReadCardID_T5557", ZAMREL_OK, "00000000005A3C91"},
    {"GetCardTypeByCardDataStr", ZAMREL_OK, STANDIN_GUEST_TYPE},
    {"GetGuestLockNoByCardDataStr", ZAMREL_OK, "01020A"},
    {"GetGuestETimeByCardDataStr", ZAMREL_OK, "2512161200"},
    {"GetDLLVersion", ZAMREL_OK, ZAMREL_VERSION_TEXT},
    {"GetGGFile", ZAMREL_FETCH_NO_ANSWER, ""},
    {"DirectReadUSB", ZAMREL_UNSUPPORTED, ""},
    {"DirectWriteUSB", ZAMREL_UNSUPPORTED, ""},
    {"a_hex", ZAMREL_UNSUPPORTED, ""},
    {"hex_a", ZAMREL_UNSUPPORTED, ""},
    {"GetOpenRecordByDataStr", ZAMREL_UNSUPPORTED, ""},
    {"ReadRecord", ZAMREL_UNSUPPORTED, ""},
    {"LimitCard", ZAMREL_UNSUPPORTED, ""},
};
#define ANSWER_COUNT (sizeof kDefaults / sizeof kDefaults[0])

static struct Answer g_answers[ANSWER_COUNT];
static int g_delayMs;
static int g_ready;

STANDIN_EXPORT void StandIn_Reset(void)
{
    memcpy(g_answers, kDefaults, sizeof g_answers);
    g_log[0] = '\0';
    g_logLen = 0;
    g_delayMs = 0;
    g_ready = 1;
}

static struct Answer *Find(const char *name)
{
    if (!g_ready) StandIn_Reset();
    for (size_t i = 0; i < ANSWER_COUNT; ++i) {
        if (strcmp(g_answers[i].name, name) == 0) return &g_answers[i];
    }
    return NULL;
}

STANDIN_EXPORT const char *StandIn_Log(void)
{
    if (!g_ready) StandIn_Reset();
    return g_log;
}

/* Returns 0, or -1 for a name that is not one of the library's functions or
 * a text that does not fit the table. */
STANDIN_EXPORT int StandIn_Answer(const char *name, int result, const char *text)
{
    struct Answer *answer = Find(name);
    if (!answer || !text || strlen(text) >= sizeof answer->text) return -1;
    answer->result = result;
    strcpy(answer->text, text);
    return 0;
}

STANDIN_EXPORT void StandIn_Delay(int ms)
{
    if (!g_ready) StandIn_Reset();
    g_delayMs = ms;
}

/* A card function's answer: waits, writes the text into out (when given). */
static int CardAnswer(const char *name, char *out)
{
    const struct Answer *answer = Find(name);
    if (g_delayMs > 0) SleepMs(g_delayMs);
    if (!out) return ZAMREL_FAILED;
    strcpy(out, answer->text);
    return answer->result;
}

static int LocalAnswer(const char *name, char *out)
{
    const struct Answer *answer = Find(name);
    if (!out) return ZAMREL_FAILED;
    strcpy(out, answer->text);
    return answer->result;
}

static int Result(const char *name) { return Find(name)->result; }

/* ---- The library's functions -------------------------------------------- */

ZAMREL_API int ZAMREL_CALL ConnectToServer(const char *first, const char *second)
{
    LogName("ConnectToServer"); LogText(first); LogText(second); LogEnd();
    if (g_delayMs > 0) SleepMs(g_delayMs);
    return Result("ConnectToServer");
}

ZAMREL_API int ZAMREL_CALL initializeUSB(int value)
{
    LogName("initializeUSB"); LogInt(value); LogEnd();
    if (g_delayMs > 0) SleepMs(g_delayMs);
    return Result("initializeUSB");
}

ZAMREL_API void ZAMREL_CALL CloseUSB(int value)
{
    LogName("CloseUSB"); LogInt(value); LogEnd();
}

ZAMREL_API void ZAMREL_CALL DisConnect(void)
{
    LogName("DisConnect"); LogEnd();
}

ZAMREL_API int ZAMREL_CALL ReadCard(int value, char *cardData)
{
    LogName("ReadCard"); LogInt(value); LogBuffer(cardData); LogEnd();
    return CardAnswer("ReadCard", cardData);
}

ZAMREL_API int ZAMREL_CALL GuestCard(int value, int coID, int cardNo, int dai,
                                     int reserved1, int reserved2,
                                     const char *issueTime, const char *eTime,
                                     const char *lockNo, char *cardData)
{
    LogName("GuestCard"); LogInt(value); LogInt(coID); LogInt(cardNo); LogInt(dai);
    LogInt(reserved1); LogInt(reserved2); LogText(issueTime); LogText(eTime); LogText(lockNo);
    LogBuffer(cardData); LogEnd();
    return CardAnswer("GuestCard", cardData);
}

ZAMREL_API int ZAMREL_CALL CardErase(int value, int coID, char *cardData)
{
    LogName("CardErase"); LogInt(value); LogInt(coID); LogBuffer(cardData); LogEnd();
    return CardAnswer("CardErase", cardData);
}

ZAMREL_API int ZAMREL_CALL Buzzer(int value, int beep)
{
    LogName("Buzzer"); LogInt(value); LogInt(beep); LogEnd();
    if (g_delayMs > 0) SleepMs(g_delayMs);
    return Result("Buzzer");
}

ZAMREL_API int ZAMREL_CALL ReadCardID_T5557(int value, char *cardId)
{
    LogName("ReadCardID_T5557"); LogInt(value); LogBuffer(cardId); LogEnd();
    return CardAnswer("ReadCardID_T5557", cardId);
}

ZAMREL_API int ZAMREL_CALL GetCardTypeByCardDataStr(const char *cardHexStr, char *cardType)
{
    LogName("GetCardTypeByCardDataStr"); LogText(cardHexStr); LogBuffer(cardType); LogEnd();
    return CardAnswer("GetCardTypeByCardDataStr", cardType);
}

ZAMREL_API int ZAMREL_CALL GetGuestLockNoByCardDataStr(int coID, const char *cardHexStr, char *lockNo)
{
    LogName("GetGuestLockNoByCardDataStr"); LogInt(coID); LogText(cardHexStr); LogBuffer(lockNo); LogEnd();
    return LocalAnswer("GetGuestLockNoByCardDataStr", lockNo);
}

ZAMREL_API int ZAMREL_CALL GetGuestETimeByCardDataStr(int coID, const char *cardHexStr, char *eTime)
{
    LogName("GetGuestETimeByCardDataStr"); LogInt(coID); LogText(cardHexStr); LogBuffer(eTime); LogEnd();
    return LocalAnswer("GetGuestETimeByCardDataStr", eTime);
}

ZAMREL_API int ZAMREL_CALL GetDLLVersion(char *version)
{
    LogName("GetDLLVersion"); LogBuffer(version); LogEnd();
    return LocalAnswer("GetDLLVersion", version);
}

ZAMREL_API int ZAMREL_CALL GetGGFile(const char *host, const char *port, const char *code,
                                     int reserved1, const char *folder, int reserved2)
{
    LogName("GetGGFile"); LogText(host); LogText(port); LogText(code); LogInt(reserved1);
    LogText(folder); LogInt(reserved2); LogEnd();
    return Result("GetGGFile");
}

ZAMREL_API int ZAMREL_CALL DirectReadUSB(int a, int b)
{
    LogName("DirectReadUSB"); LogInt(a); LogInt(b); LogEnd();
    return Result("DirectReadUSB");
}

ZAMREL_API int ZAMREL_CALL DirectWriteUSB(int a, int b, int c)
{
    LogName("DirectWriteUSB"); LogInt(a); LogInt(b); LogInt(c); LogEnd();
    return Result("DirectWriteUSB");
}

ZAMREL_API int ZAMREL_CALL a_hex(int a, int b, int c)
{
    LogName("a_hex"); LogInt(a); LogInt(b); LogInt(c); LogEnd();
    return Result("a_hex");
}

ZAMREL_API int ZAMREL_CALL hex_a(int a, int b, int c)
{
    LogName("hex_a"); LogInt(a); LogInt(b); LogInt(c); LogEnd();
    return Result("hex_a");
}

ZAMREL_API int ZAMREL_CALL GetOpenRecordByDataStr(int a, int b)
{
    LogName("GetOpenRecordByDataStr"); LogInt(a); LogInt(b); LogEnd();
    return Result("GetOpenRecordByDataStr");
}

ZAMREL_API int ZAMREL_CALL ReadRecord(int a, int b)
{
    LogName("ReadRecord"); LogInt(a); LogInt(b); LogEnd();
    return Result("ReadRecord");
}

ZAMREL_API int ZAMREL_CALL LimitCard(int a, int b, int c, int d, int e, int f, int g)
{
    LogName("LimitCard"); LogInt(a); LogInt(b); LogInt(c); LogInt(d); LogInt(e); LogInt(f); LogInt(g);
    LogEnd();
    return Result("LimitCard");
}
