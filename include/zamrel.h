/*
 * zamrel.h -- the interface of Zamrel.dll, the hotel door-lock card library.
 *
 * Zamrel does not drive the card encoder itself. The door-lock management
 * software (the "lock service") runs on the same PC, owns the encoder and
 * listens on TCP 127.0.0.1:10086. Each card function sends it one short text
 * request and waits for its reply.
 *
 * Calling convention
 *   Every function is stdcall (ZAMREL_CALL), exported under its undecorated
 *   name at a fixed ordinal (given with each function), in the 32-bit and in
 *   the 64-bit DLL alike. A process loads the DLL of its own width: 32-bit
 *   callers dist/x86/Zamrel.dll, 64-bit callers dist/x64/Zamrel.dll.
 *   32-bit DLL: every argument and every result is 32 bits wide, and the
 *   callee removes its arguments from the stack, so arguments marked "not
 *   read" must still be passed (a caller that declares the functions cdecl,
 *   or with fewer arguments, unbalances its stack).
 *   64-bit DLL: there is one calling convention (stdcall means nothing
 *   there); int arguments and results are 32 bits, pointers 64 bits.
 *
 * Texts
 *   Every text is 8-bit: no function takes or gives UTF-16. The library's
 *   own texts are ASCII. Texts that carry names (card type texts from the
 *   lock service, the demo's texts) are Simplified Chinese in code page 936
 *   (GBK), ZAMREL_CODEPAGE: a caller in another code page decodes them with
 *   it, for example with MultiByteToWideChar(ZAMREL_CODEPAGE, ...).
 *   Input texts are pointers to zero-terminated 8-bit strings; a null pointer
 *   counts as the empty text. Output buffers belong to the caller. No length
 *   crosses the interface, so each function documents the most it will ever
 *   write (ZAMREL_*_BUFSIZE, terminating zero included) and never writes more.
 *   The library keeps no pointer to caller memory after a call returns.
 *
 * Threads and waiting
 *   The link belongs to the thread that opened it last (initializeUSB,
 *   ConnectToServer or GetGGFile, the only calls that move it): its socket
 *   reports to that thread, through a hidden window of that thread, and the
 *   reports run only while that thread dispatches window messages: inside a
 *   card function's wait, or in the caller's own message loop between calls.
 *   Make the card calls on that thread. A card function called on any other
 *   thread returns ZAMREL_FAILED at once, whether or not the link's thread
 *   dispatches messages meanwhile: nothing is sent, no buffer is written, and
 *   the link and what its own thread's next call gets are left as they were.
 *   The same holds once the link's thread has ended (its window ends with
 *   it), also for a later thread that gets the same thread id: open the link
 *   again on the thread that will use it. Opening it on another thread moves
 *   it there and asks the window on the thread it left to close, which that
 *   thread does the next time it dispatches messages (at once, if it has
 *   ended). A connection made again after a missed reply (see "Card
 *   functions") reports to the same window as before.
 *
 *   While a card function waits it keeps dispatching the calling thread's
 *   window messages, so the caller's windows stay live. Only one card call can
 *   be in progress: a card function entered while another one is waiting
 *   (from a window handler run by that wait, or from another thread) returns
 *   ZAMREL_FAILED at once, sends nothing and leaves the running call alone.
 *   The local decoders, GetDLLVersion and the unsupported functions never wait
 *   and may be called from any thread at any time.
 *
 * Texts sent to the lock service
 *   A caller text that goes into a request (lock number, check-out time,
 *   card data string, file code) must not contain "|" or a character below
 *   32, and must not be longer than 128 characters. Such a text is refused at
 *   once: nothing is sent, the link and the last reply are left as they are.
 *   A request made while its connection is still being made (right after a
 *   restart, or after a missed reply) goes out once the connection is made,
 *   within its call's wait; sending never stops the caller's messages. Only
 *   what arrives after a request has been sent can be taken as its answer:
 *   what arrived before, also on a connection just made, is thrown away.
 *   What becomes of a request that has not gone out whole when its wait
 *   ends is told under "Card functions" below.
 *
 * Lifetime
 *   A link, once made, lives as long as the process: its socket is never
 *   released, and it keeps one hidden window on the thread it belongs to
 *   (see "Threads and waiting"). So once a link or a file fetch has been
 *   opened, the library keeps itself loaded until the process ends:
 *   FreeLibrary then leaves it in place.
 */
#ifndef ZAMREL_H
#define ZAMREL_H

/* The kit's version, also in the version resource of each DLL and program.
 * GetDLLVersion reports the library's version text ZAMREL_VERSION_TEXT, which
 * stays as it has always been, since callers compare it. */
#define ZAMREL_VERSION_MAJOR 1
#define ZAMREL_VERSION_MINOR 0
#define ZAMREL_VERSION_PATCH 0
#define ZAMREL_VERSION_STRING "1.0.0"
#define ZAMREL_VERSION_TEXT "Velkor-20250108-5555"

/* Where the lock service listens: the library always connects here. */
#define ZAMREL_SERVICE_HOST "127.0.0.1"
#define ZAMREL_SERVICE_PORT 10086

/* The code page of the 8-bit texts (see "Texts" above). */
#define ZAMREL_CODEPAGE 936

/* A resource script includes this header for the version macros only. */
#ifndef RC_INVOKED

#ifdef _WIN32
#  define ZAMREL_CALL __stdcall
#  ifdef ZAMREL_STATIC /* the library's own sources and tests that link them in */
#    define ZAMREL_API
#  else
#    define ZAMREL_API __declspec(dllimport)
#  endif
#else
#  define ZAMREL_CALL
#  define ZAMREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the card functions (ReadCard, GuestCard, CardErase, Buzzer,
 * ReadCardID_T5557, GetCardTypeByCardDataStr). Any other value is a status
 * code of the lock service, returned unchanged. */
#define ZAMREL_OK          0  /* the lock service reports success */
/* 1: no reply in time, a reply without status, or status 1. Without a reply
 * in time, and whenever the wait ends with the request only partly sent,
 * the library closes the connection (if it is up) and the next card call
 * opens a new one: see "Card functions". */
#define ZAMREL_NO_REPLY    1
#define ZAMREL_FAILED     10  /* failure inside the library (see each function) */
#define ZAMREL_UNSUPPORTED (-1) /* the unsupported functions always answer this */

/* Results of GetGGFile. */
#define ZAMREL_FETCH_OK        0  /* a local copy exists, or the exchange went through */
#define ZAMREL_FETCH_NO_ANSWER (-1) /* the file server did not start the transfer */
#define ZAMREL_FETCH_FAILED    (-2) /* the connection could not be set up, or a failure inside */

/* Output buffer sizes, terminating zero included. A reply field longer than
 * the room is never cut short: the function writes its reset value instead
 * (given with each function) and returns ZAMREL_FAILED. */
#define ZAMREL_CARDDATA_BUFSIZE 129 /* card data strings: at most 128 characters */
#define ZAMREL_CARDTYPE_BUFSIZE  33 /* card type text: at most 32 characters */
#define ZAMREL_CARDID_BUFSIZE    17 /* T5557 identifier: at most 16 characters */
#define ZAMREL_LOCKNO_BUFSIZE     7 /* lock number: exactly 6 characters */
#define ZAMREL_TIME_BUFSIZE      11 /* decoded time "YYMMDDHHMM": 10 characters or empty */
#define ZAMREL_VERSION_BUFSIZE   21 /* "Velkor-20250108-5555" */

/* The text that stands for a card data string when no reply supplied one:
 * "C9" followed by 42 "F" (44 characters). */
#define ZAMREL_BLANK_CARD "C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"

/* Where things lie in a card data string, the hexadecimal text of a card's
 * contents as the lock service hands it out: the first position of each
 * field (counted from 1: the string's first character is position 1) and its
 * width in characters. The library's decoders, its demo and the simulator
 * read cards by these.
 *
 *   position width  field
 *       5      2    read status: "01" when a card lay on the encoder
 *       9      2    hotel id, high part  } hotel id = high x 65536
 *      11      4    hotel id, low part   }   + (low mod 16384)
 *      17      6    lock number: its three bytes in reverse order, each
 *                   without its top bit ("0A0201" is lock "01020A")
 *      25      1    type code: ZAMREL_CARD_TYPE_GUEST or ZAMREL_CARD_TYPE_BLANK
 *      25      8    issue serial: "FFFFFFFF" on a blank card
 *      27      6    issue time, packed
 *      33      6    check-out time, packed
 *      77      4    "0400" or "0200" on an M1 card
 *      77     12    M1 chip identifier
 *
 * A packed time is 24 bits in 6 hex characters: year code 4 bits (0..14 stand
 * for 2025..2039, 15 for 2024), month 4, day 5, hour 5, minute 6. */
#define ZAMREL_CARD_READ_STATUS_POS     5
#define ZAMREL_CARD_READ_STATUS_LEN     2
#define ZAMREL_CARD_HOTEL_HIGH_POS      9
#define ZAMREL_CARD_HOTEL_HIGH_LEN      2
#define ZAMREL_CARD_HOTEL_LOW_POS      11
#define ZAMREL_CARD_HOTEL_LOW_LEN       4
#define ZAMREL_CARD_LOCKNO_POS         17
#define ZAMREL_CARD_LOCKNO_LEN          6
#define ZAMREL_CARD_TYPE_CODE_POS      25
#define ZAMREL_CARD_TYPE_CODE_LEN       1
#define ZAMREL_CARD_ISSUE_SERIAL_POS   25
#define ZAMREL_CARD_ISSUE_SERIAL_LEN    8
#define ZAMREL_CARD_ISSUE_TIME_POS     27
#define ZAMREL_CARD_ISSUE_TIME_LEN      6
#define ZAMREL_CARD_CHECKOUT_TIME_POS  33
#define ZAMREL_CARD_CHECKOUT_TIME_LEN   6
#define ZAMREL_CARD_M1_MARK_POS        77
#define ZAMREL_CARD_M1_MARK_LEN         4
#define ZAMREL_CARD_M1_CHIP_ID_POS     77
#define ZAMREL_CARD_M1_CHIP_ID_LEN     12
#define ZAMREL_CARD_TYPE_GUEST        '6'
#define ZAMREL_CARD_TYPE_BLANK        'F'


/* ---- The link to the lock service ------------------------------------- */

/*
 * ConnectToServer (ordinal 9) -- open the link to the lock service.
 *
 * first, second: not read (pass anything, also NULL).
 *
 * First opening (and the first one after CloseUSB): makes a new link and
 * starts connecting to 127.0.0.1:10086, waits up to 5 s for the connection,
 * then pumps messages for 1 s more. Blocks about 1 s with a running service,
 * about 6 s without one.
 *   0  the link is connected.
 *   1  the lock service could not be reached within the wait (after the
 *      full 6 s), or the link could not even be set up (at once: no socket
 *      or window could be made). The link is still kept, marked open, and it
 *      is not retried by itself: call ConnectToServer again to restart it
 *      (that call returns at once).
 * Restart (the link is marked open): closes and restarts the connection of
 * the current link and returns 0 at once, without waiting for it (1 at once
 * when it cannot even be started).
 *
 * Call it on the thread that will make the card calls: the link moves to the
 * calling thread (see "Threads and waiting").
 */
ZAMREL_API int ZAMREL_CALL ConnectToServer(const char *first, const char *second);

/*
 * initializeUSB (ordinal 20) -- opens the link exactly as ConnectToServer
 * does (it calls it; the two texts it passes are not read).
 * value: not read. Results and blocking as ConnectToServer.
 */
ZAMREL_API int ZAMREL_CALL initializeUSB(int value);

/*
 * CloseUSB (ordinal 19) -- mark the link as not open. The connection itself
 * stays up and card functions go on using it; the next ConnectToServer makes
 * a new link (the old connection stays open). value: not read.
 */
ZAMREL_API void ZAMREL_CALL CloseUSB(int value);

/* DisConnect (ordinal 7) -- has no effect; the link keeps working. */
ZAMREL_API void ZAMREL_CALL DisConnect(void);


/* ---- Card functions ---------------------------------------------------- */
/*
 * Common to the six card functions:
 *   - They send one request to the lock service on the current link and wait
 *     for its reply, dispatching the calling thread's messages meanwhile; the
 *     call returns as soon as the reply is in.
 *   - Result: the lock service's status (0 = success, other values its own
 *     codes); 1 when no reply came in time (see "A missed reply" below) or
 *     the reply carried no status;
 *     10 (ZAMREL_FAILED) when no link was ever opened (nothing is sent and the
 *     buffer is not written), when the output pointer is NULL (the exchange
 *     still takes place), when the status is not a decimal number (the buffer
 *     is written first), when the reply field does not fit the buffer, when
 *     another card call is in progress, when it is called on a thread the
 *     link does not belong to (see "Threads and waiting"), or when a text
 *     argument is refused (see "Texts sent to the lock service"; in these
 *     three cases at once: nothing is sent, nothing written).
 *   - Without a reply the buffer receives the function's reset value.
 *   - Reading a reply: it is cut into fields at each "|". A field whose
 *     text, without the characters of codes 0 to 32 at either end (blanks
 *     and the control characters below 32; DEL, 127, stays), begins
 *     with one of the tags AS (status), CD (card data), CT (card type) or ID
 *     (identifier), upper case, gives the rest of that text as the value:
 *     "AS0 |CD0123\r\n" is status 0 and card data "0123". Blanks between a
 *     tag and its value stay in the value ("CD 12" gives " 12"). Of two
 *     fields with one tag the later counts; other fields are ignored.
 *   - Size of a reply: what arrives is read in pieces of at most 16 KiB
 *     (16384 bytes), and the first piece that holds more than characters
 *     of codes 0 to 32 ends the wait and is read as the whole reply. A
 *     reply longer than 16384 bytes is therefore read as its first 16384
 *     bytes (fewer, if less had arrived by then): fields that begin after
 *     them are not seen, and a field running past them is read up to there
 *     only. What of the rest has arrived when the next request is sent is
 *     thrown away then. When the lock service closes the connection, one
 *     last piece of at most 16384 bytes of what it sent is read at that
 *     moment (nothing after a reset), and whatever is still unread is lost.
 *   - A missed reply: when the wait ends without a reply while the
 *     connection is up, the library closes that connection, so a reply that
 *     comes later has nowhere to land and never answers another request.
 *     The next card call on the link's thread opens a new connection to the
 *     same address (a host name is not looked up again) and sends its
 *     request as soon as it is made, within its own wait. That costs
 *     the call one local connection set-up, about as long as a plain
 *     blocking connect takes (measured by the kit's benchmark under Wine on
 *     a busy two-core machine: 11 ms more than the same call on an open
 *     connection in the median, 20 ms at the 90th percentile; a blocking
 *     connect there took 8 ms in the median).
 *   - A request only partly sent when its wait ends (the lock service had
 *     stopped reading): the rest never goes out, and the connection is
 *     closed and the next card call opens a new one, as after a missed
 *     reply, also when a reply did come. The lock service has then received
 *     the beginning of the request only, for example "GT|", and never gets
 *     the rest. A request none of which went out because its connection was
 *     still being made is dropped: it never goes out, and the connection is
 *     kept.
 *   - A connection that the lock service closed, or that could not be made,
 *     is not opened again by a card call: each one then returns 1 until
 *     ConnectToServer restarts the link.
 */

/*
 * ReadCard (ordinal 17) -- read the card that lies on the encoder.
 *
 * value:    not read.
 * cardData: out, ZAMREL_CARDDATA_BUFSIZE (129) bytes: the card data string
 *           (when it begins with "5521", those four characters read "5515"),
 *           or ZAMREL_BLANK_CARD when the reply carried none.
 * Blocks at most about 3.1 s.
 */
ZAMREL_API int ZAMREL_CALL ReadCard(int value, char *cardData);

/*
 * GuestCard (ordinal 6) -- have the lock service write a guest card.
 *
 * value:      not read.
 * coID:       hotel identifier; not read.
 * cardNo:     only its lowest byte is used: sent in decimal as the CN field
 *             (front-desk programs pass 0).
 * dai:        guest generation; only its lowest byte is used (0..255): sent in
 *             decimal as the LS field. A card of a later generation overrides
 *             the earlier ones of the same lock.
 * reserved1, reserved2: not read.
 * issueTime:  not read (front-desk programs pass the current time "YYMMDDHHMM").
 * eTime:      check-out time, ten digits "YYMMDDHHMM", sent unchanged.
 * lockNo:     lock number, six hexadecimal characters such as "01020A", sent
 *             unchanged.
 * cardData:   out, ZAMREL_CARDDATA_BUFSIZE (129) bytes: the data string of the
 *             card written, or ZAMREL_BLANK_CARD when the reply carried none.
 * Texts are sent as given. With "|", a character below 32 or more than 128
 * characters in eTime or lockNo: ZAMREL_FAILED at once, nothing sent.
 * Blocks at most about 3.1 s.
 */
ZAMREL_API int ZAMREL_CALL GuestCard(int value, int coID, int cardNo, int dai,
                                     int reserved1, int reserved2,
                                     const char *issueTime, const char *eTime,
                                     const char *lockNo, char *cardData);

/*
 * CardErase (ordinal 15) -- erase the card that lies on the encoder.
 *
 * value, coID: not read.
 * cardData:    out, ZAMREL_CARDDATA_BUFSIZE (129) bytes: the card data string
 *              the lock service hands back, or ZAMREL_BLANK_CARD.
 * Blocks at most about 3.1 s.
 */
ZAMREL_API int ZAMREL_CALL CardErase(int value, int coID, char *cardData);

/*
 * Buzzer (ordinal 18) -- sound the encoder's buzzer.
 *
 * value: not read.
 * beep:  the buzzer value, sent in decimal (front-desk programs pass 50).
 * Blocks at most about 2.1 s.
 */
ZAMREL_API int ZAMREL_CALL Buzzer(int value, int beep);

/*
 * ReadCardID_T5557 (ordinal 5) -- read the identifier of the T5557 card on the
 * encoder.
 *
 * value:  not read.
 * cardId: out, ZAMREL_CARDID_BUFSIZE (17) bytes: the identifier, or
 *         "FFFFFFFFFFFFFFFF" when the reply carried none.
 * Blocks at most about 2.0 s.
 */
ZAMREL_API int ZAMREL_CALL ReadCardID_T5557(int value, char *cardId);

/*
 * GetCardTypeByCardDataStr (ordinal 14) -- ask the lock service for the type
 * of card a card data string describes.
 *
 * cardHexStr: in, the card data string, sent unchanged (NULL sends nothing
 *             after the command). With "|", a character below 32 or more
 *             than 128 characters: ZAMREL_FAILED at once, nothing sent.
 * cardType:   out, ZAMREL_CARDTYPE_BUFSIZE (33) bytes: the type text; its first
 *             character is the card type code ("6" guest card, "F" blank
 *             card). When the reply carries no type, the type of the latest
 *             reply that had one is repeated (empty before the first); on a
 *             reply field that does not fit, the empty text.
 * Blocks at most about 2.0 s.
 */
ZAMREL_API int ZAMREL_CALL GetCardTypeByCardDataStr(const char *cardHexStr, char *cardType);


/* ---- Local decoders: no lock service, no waiting ----------------------- */

/*
 * GetGuestLockNoByCardDataStr (ordinal 13) -- the lock number of a guest card.
 *
 * coID:       not read.
 * cardHexStr: in, a card data string (upper or lower case digits).
 * lockNo:     out, ZAMREL_LOCKNO_BUFSIZE (7) bytes: six upper-case hexadecimal
 *             characters such as "01020A".
 * Result: 0, or 10 when the string is shorter than 21 characters, holds a
 * non-hexadecimal character where the lock number lies, or lockNo is NULL;
 * on 10 lockNo is left as it was.
 */
ZAMREL_API int ZAMREL_CALL GetGuestLockNoByCardDataStr(int coID, const char *cardHexStr, char *lockNo);

/*
 * GetGuestETimeByCardDataStr (ordinal 12) -- the check-out time of a guest card.
 *
 * coID:       not read.
 * cardHexStr: in, a card data string. Passing characters 1-32 of a card data
 *             string followed by its characters 27-32 gives the issue time.
 * eTime:      out, ZAMREL_TIME_BUFSIZE (11) bytes: ten digits "YYMMDDHHMM"
 *             (years 24 to 39; fields are not range-checked), or the empty
 *             text when the string is shorter than 38 characters.
 * Result: 0, or 10 when a non-hexadecimal character lies where the time does,
 * or eTime is NULL; on 10 eTime is left as it was.
 */
ZAMREL_API int ZAMREL_CALL GetGuestETimeByCardDataStr(int coID, const char *cardHexStr, char *eTime);


/* ---- Other functions --------------------------------------------------- */

/*
 * GetDLLVersion (ordinal 21) -- the library's version text.
 * version: out, ZAMREL_VERSION_BUFSIZE (21) bytes: "Velkor-20250108-5555".
 * Result: 0; 10 when version is NULL. Needs no link.
 */
ZAMREL_API int ZAMREL_CALL GetDLLVersion(char *version);

/*
 * GetGGFile (ordinal 8) -- ask a file server for a file.
 *
 * host:     in, the file server's host name or dotted address.
 * port:     in, its port as decimal text.
 * code:     in, the file code, appended to each request. With "|", a
 *           character below 32 or more than 128 characters the call returns
 *           ZAMREL_FETCH_FAILED at once and leaves the current link alone.
 * reserved1: not read.
 * folder:   in, target folder, with or without a closing "\".
 * reserved2: not read.
 *
 * Makes a new link to the file server, on the calling thread, and leaves it
 * the current link: later card functions talk to the file server until
 * ConnectToServer is called. A host name is looked up once, during this
 * call (a slow name service makes the call itself slow); later connections
 * of this link, made again after a missed reply, go to the address found.
 * Results: ZAMREL_FETCH_OK (0), ZAMREL_FETCH_NO_ANSWER (-1) after about 16 s
 * when the transfer does not start, ZAMREL_FETCH_FAILED (-2) at once when the
 * connection cannot even be started: the port is not a decimal number, the
 * host is empty or unknown, or no socket or window could be made (nothing is
 * sent then). A connection that is started but refused or never made (no
 * file server listening at that port) is not told apart from a silent file
 * server: the requests go nowhere and the call ends with -1 after about 16 s.
 * This version does not receive files: with any server it ends with -1.
 */
ZAMREL_API int ZAMREL_CALL GetGGFile(const char *host, const char *port, const char *code,
                                     int reserved1, const char *folder, int reserved2);


/* ---- Unsupported: each returns -1 at once and does nothing ------------- */

ZAMREL_API int ZAMREL_CALL DirectReadUSB(int a, int b);                       /* ordinal 1 */
ZAMREL_API int ZAMREL_CALL DirectWriteUSB(int a, int b, int c);               /* ordinal 2 */
ZAMREL_API int ZAMREL_CALL a_hex(int a, int b, int c);                        /* ordinal 3 */
ZAMREL_API int ZAMREL_CALL hex_a(int a, int b, int c);                        /* ordinal 4 */
ZAMREL_API int ZAMREL_CALL GetOpenRecordByDataStr(int a, int b);              /* ordinal 10 */
ZAMREL_API int ZAMREL_CALL ReadRecord(int a, int b);                          /* ordinal 11 */
ZAMREL_API int ZAMREL_CALL LimitCard(int a, int b, int c, int d, int e, int f, int g); /* ordinal 16 */


/* ---- Function pointer types, for GetProcAddress ------------------------ */
/*
 * One type per function, for callers that load the DLL at run time:
 *   ZAMREL_PFN_GuestCard guestCard =
 *       (ZAMREL_PFN_GuestCard)GetProcAddress(module, "GuestCard");
 * Look the functions up by their plain names (or ordinals), never by
 * "GuestCard@40": the DLL exports no decorated names.
 */
typedef int (ZAMREL_CALL *ZAMREL_PFN_ConnectToServer)(const char *first, const char *second);
typedef int (ZAMREL_CALL *ZAMREL_PFN_initializeUSB)(int value);
typedef void (ZAMREL_CALL *ZAMREL_PFN_CloseUSB)(int value);
typedef void (ZAMREL_CALL *ZAMREL_PFN_DisConnect)(void);
typedef int (ZAMREL_CALL *ZAMREL_PFN_ReadCard)(int value, char *cardData);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GuestCard)(int value, int coID, int cardNo, int dai,
                                                int reserved1, int reserved2,
                                                const char *issueTime, const char *eTime,
                                                const char *lockNo, char *cardData);
typedef int (ZAMREL_CALL *ZAMREL_PFN_CardErase)(int value, int coID, char *cardData);
typedef int (ZAMREL_CALL *ZAMREL_PFN_Buzzer)(int value, int beep);
typedef int (ZAMREL_CALL *ZAMREL_PFN_ReadCardID_T5557)(int value, char *cardId);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetCardTypeByCardDataStr)(const char *cardHexStr, char *cardType);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetGuestLockNoByCardDataStr)(int coID, const char *cardHexStr, char *lockNo);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetGuestETimeByCardDataStr)(int coID, const char *cardHexStr, char *eTime);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetDLLVersion)(char *version);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetGGFile)(const char *host, const char *port, const char *code,
                                                int reserved1, const char *folder, int reserved2);
typedef int (ZAMREL_CALL *ZAMREL_PFN_DirectReadUSB)(int a, int b);
typedef int (ZAMREL_CALL *ZAMREL_PFN_DirectWriteUSB)(int a, int b, int c);
typedef int (ZAMREL_CALL *ZAMREL_PFN_a_hex)(int a, int b, int c);
typedef int (ZAMREL_CALL *ZAMREL_PFN_hex_a)(int a, int b, int c);
typedef int (ZAMREL_CALL *ZAMREL_PFN_GetOpenRecordByDataStr)(int a, int b);
typedef int (ZAMREL_CALL *ZAMREL_PFN_ReadRecord)(int a, int b);
typedef int (ZAMREL_CALL *ZAMREL_PFN_LimitCard)(int a, int b, int c, int d, int e, int f, int g);

#ifdef __cplusplus
}
#endif

#endif /* !RC_INVOKED */

#endif /* ZAMREL_H */
