"""Issues a guest card for lock 01020A and reads it back. Start the lock
service (or locksim.exe) first."""
import zamrel

# One Link for the program's life; its calls run on the link thread.
with zamrel.Link() as link:  # the DLL beside zamrel.py, or zamrel.Link(r"C:\path\to\Zamrel.dll")
    opened = link.open().result()  # about 1 s; 1 after about 6 s without a lock service
    if opened != zamrel.OK:
        raise SystemExit(f"No lock service ({opened})")
    issued = link.issue_guest_card("01020A", "2712161200").result()
    read = link.read_card().result()  # Reply(code, text)
    print("GuestCard", issued, "ReadCard", read)
    # The local decoders need no lock service and no link thread.
    print("Lock number", zamrel.lock_number(link.dll, read.text).text,
          "check-out", zamrel.check_out_time(link.dll, read.text).text)
