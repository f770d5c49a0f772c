/* zamrel.h must serve C callers too: this file is compiled as C89 with
 * -pedantic, and takes the address of every function it declares. */
#include "zamrel.h"

typedef void (*AnyFunction)(void);

const AnyFunction zamrel_header_functions_in_c[] = {
    (AnyFunction)DirectReadUSB, (AnyFunction)DirectWriteUSB, (AnyFunction)a_hex,
    (AnyFunction)hex_a, (AnyFunction)ReadCardID_T5557, (AnyFunction)GuestCard,
    (AnyFunction)DisConnect, (AnyFunction)GetGGFile, (AnyFunction)ConnectToServer,
    (AnyFunction)GetOpenRecordByDataStr, (AnyFunction)ReadRecord,
    (AnyFunction)GetGuestETimeByCardDataStr, (AnyFunction)GetGuestLockNoByCardDataStr,
    (AnyFunction)GetCardTypeByCardDataStr, (AnyFunction)CardErase, (AnyFunction)LimitCard,
    (AnyFunction)ReadCard, (AnyFunction)Buzzer, (AnyFunction)CloseUSB,
    (AnyFunction)initializeUSB, (AnyFunction)GetDLLVersion,
};
