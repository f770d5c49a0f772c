/* Issues a guest card for lock 01020A, reads it back and decodes it.
 * Start the lock service (or locksim) first. */
#include <stdio.h>
#include "zamrel.h"

int main(void)
{
    char card[ZAMREL_CARDDATA_BUFSIZE], lockNo[ZAMREL_LOCKNO_BUFSIZE], checkOut[ZAMREL_TIME_BUFSIZE];

    /* About 1 s; 1 after about 6 s when no lock service answers. */
    int result = initializeUSB(1);
    if (result != ZAMREL_OK) {
        printf("initializeUSB returned %d: is the lock service running?\n", result);
        return 1;
    }
    /* The issue time is not read (front desks pass the time now); check-out
     * 2027-12-16 12:00. */
    result = GuestCard(1, 0, 0, 1, 0, 0, "2612151200", "2712161200", "01020A", card);
    printf("GuestCard returned %d: %s\n", result, card);
    if (result != ZAMREL_OK) return 1;

    result = ReadCard(1, card);
    printf("ReadCard returned %d: %s\n", result, card);
    if (result != ZAMREL_OK) return 1;

    /* Local decoders: no lock service, no waiting. */
    if (GetGuestLockNoByCardDataStr(0, card, lockNo) != ZAMREL_OK ||
        GetGuestETimeByCardDataStr(0, card, checkOut) != ZAMREL_OK) return 1;
    printf("Lock number %s, check-out %s\n", lockNo, checkOut);
    return 0;
}
