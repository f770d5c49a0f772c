"""Open the link, issue a guest card, read it back, decode it, erase it.

Put the Zamrel.dll of the interpreter's width beside zamrel.py (64-bit
Python: dist/x64/Zamrel.dll), or give its path; with locksim.exe running:
    python sample.py [path\\to\\Zamrel.dll]
"""
import datetime
import sys

import zamrel


def main(path=None):
    with zamrel.Link(path) as link:
        print("Zamrel.dll version:", zamrel.version(link.dll).text)
        if link.open().result() != zamrel.OK:
            print("The lock service did not answer")
            return 1
        check_out = (datetime.date.today() + datetime.timedelta(days=1)).strftime("%y%m%d") + "1200"
        issued = link.issue_guest_card("01020A", check_out).result()
        print("GuestCard:", issued)
        read = link.read_card().result()
        print("ReadCard:", read)
        if issued.code != zamrel.OK or read.code != zamrel.OK:
            return 1
        print("Lock number:", zamrel.lock_number(link.dll, read.text).text)
        print("Check-out:  ", zamrel.check_out_time(link.dll, read.text).text)
        print("Card type:  ", link.card_type(read.text).result().text)
        erased = link.erase_card().result()
        print("CardErase:", erased)
        return 0 if erased.code == zamrel.OK else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else None))
