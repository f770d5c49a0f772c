"""Stands in for an integrator's tests in the check of the kit README's CI
recipe (kit/snippets/with-locksim.sh): talks to the simulator the recipe
started, on the port its log (LOCKSIM_LOG) names, as the library does: one
request, then its reply, on one connection. Prints each exchange and fails
when a reply is not the one the simulator's options should give.
Usage: wire_client.py PORT_FILE REQUEST=EXPECTED...
EXPECTED: the beginning of the reply, or "-" for no reply within 1 s (the
connection is then made anew, as the library does after a missed reply).
PORT_FILE receives the port, so that the check can see it closed later.
"""
import os
import re
import socket
import sys


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=5)


def main(port_file, *steps):
    with open(os.environ["LOCKSIM_LOG"], encoding="utf-8", errors="replace") as log:
        port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", log.read()).group(1))
    with open(port_file, "w") as out:
        out.write(f"{port}\n")
    failures = 0
    connection = connect(port)
    for step in steps:
        request, expected = step.split("=", 1)
        connection.sendall(request.encode())
        connection.settimeout(1.0 if expected == "-" else 5.0)
        try:
            reply = connection.recv(4096).decode()
        except socket.timeout:
            reply = "-"
            connection.close()
            connection = connect(port)
        ok = reply == "-" if expected == "-" else reply.startswith(expected)
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {request} -> {reply} (wanted {expected})")
    connection.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
