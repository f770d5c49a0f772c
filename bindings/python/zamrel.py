"""Zamrel.dll for Python, through ctypes (Windows only).

Load the DLL of the interpreter's width: 64-bit Python needs
dist/x64/Zamrel.dll, 32-bit Python dist/x86/Zamrel.dll.

load() gives the 21 functions as zamrel.h declares them: stdcall (WinDLL),
int arguments, input texts as bytes, output buffers made with
ctypes.create_string_buffer(<NAME>_BUFSIZE). Texts are 8-bit, code page 936.

The link belongs to the thread that opened it, and a card call blocks its
thread for up to about 3 s. Link keeps every call on one thread of its own,
which dispatches window messages between calls, and gives back futures:

    with zamrel.Link("Zamrel.dll") as link:
        link.open().result()
        reply = link.read_card().result()   # Reply(code=0, text="5515...")
"""
import collections
import concurrent.futures
import ctypes
import datetime
import queue
import threading
from ctypes import POINTER, c_char, c_char_p, c_int

# Output buffer sizes, terminating zero included.
CARDDATA_BUFSIZE = 129
CARDTYPE_BUFSIZE = 33
CARDID_BUFSIZE = 17
LOCKNO_BUFSIZE = 7
TIME_BUFSIZE = 11
VERSION_BUFSIZE = 21

CODEPAGE = 936
ENCODING = "cp936"

# Results.
OK = 0
NO_REPLY = 1
FAILED = 10
UNSUPPORTED = -1
FETCH_OK = 0
FETCH_NO_ANSWER = -1
FETCH_FAILED = -2

_TEXT = c_char_p  # in: bytes (or None)
_BUFFER = POINTER(c_char)  # out: a ctypes.create_string_buffer

# name: (result type, argument types), as zamrel.h declares them.
PROTOTYPES = {
    "ConnectToServer": (c_int, [_TEXT, _TEXT]),
    "initializeUSB": (c_int, [c_int]),
    "CloseUSB": (None, [c_int]),
    "DisConnect": (None, []),
    "ReadCard": (c_int, [c_int, _BUFFER]),
    "GuestCard": (c_int, [c_int, c_int, c_int, c_int, c_int, c_int, _TEXT, _TEXT, _TEXT, _BUFFER]),
    "CardErase": (c_int, [c_int, c_int, _BUFFER]),
    "Buzzer": (c_int, [c_int, c_int]),
    "ReadCardID_T5557": (c_int, [c_int, _BUFFER]),
    "GetCardTypeByCardDataStr": (c_int, [_TEXT, _BUFFER]),
    "GetGuestLockNoByCardDataStr": (c_int, [c_int, _TEXT, _BUFFER]),
    "GetGuestETimeByCardDataStr": (c_int, [c_int, _TEXT, _BUFFER]),
    "GetDLLVersion": (c_int, [_BUFFER]),
    "GetGGFile": (c_int, [_TEXT, _TEXT, _TEXT, c_int, _TEXT, c_int]),
    "DirectReadUSB": (c_int, [c_int, c_int]),
    "DirectWriteUSB": (c_int, [c_int, c_int, c_int]),
    "a_hex": (c_int, [c_int, c_int, c_int]),
    "hex_a": (c_int, [c_int, c_int, c_int]),
    "GetOpenRecordByDataStr": (c_int, [c_int, c_int]),
    "ReadRecord": (c_int, [c_int, c_int]),
    "LimitCard": (c_int, [c_int, c_int, c_int, c_int, c_int, c_int, c_int]),
}


def load(path="Zamrel.dll"):
    """The DLL with every function's types set (WinDLL: stdcall)."""
    dll = ctypes.WinDLL(path)
    for name, (restype, argtypes) in PROTOTYPES.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes
    return dll


Reply = collections.namedtuple("Reply", "code text")


def _encode(text):
    return text.encode(ENCODING) if isinstance(text, str) else text


def _call(size, call):
    """Calls with a fresh buffer; the result code and the decoded text."""
    buffer = ctypes.create_string_buffer(size)
    code = call(buffer)
    return Reply(code, buffer.value.decode(ENCODING, errors="replace"))


def lock_number(dll, card_data):
    """The lock number of a guest card (no lock service, no waiting)."""
    return _call(LOCKNO_BUFSIZE, lambda b: dll.GetGuestLockNoByCardDataStr(0, _encode(card_data), b))


def check_out_time(dll, card_data):
    """The check-out time "YYMMDDHHMM" of a guest card (no waiting)."""
    return _call(TIME_BUFSIZE, lambda b: dll.GetGuestETimeByCardDataStr(0, _encode(card_data), b))


def version(dll):
    return _call(VERSION_BUFSIZE, dll.GetDLLVersion)


class Link:
    """The link to the lock service, on a thread of its own.

    Every method queues its call and returns a concurrent.futures.Future at
    once; the calls run in the order made, on the link thread. Make one Link
    per process and keep it: the library's connection lives as long as the
    process, and close() only ends the thread.
    """

    def __init__(self, path="Zamrel.dll"):
        self._calls = queue.Queue()
        self._loaded = concurrent.futures.Future()
        self._thread = threading.Thread(target=self._run, args=(path,), name="Zamrel link", daemon=True)
        self._thread.start()
        self.dll = self._loaded.result()

    def open(self):
        return self._submit(lambda dll: dll.initializeUSB(1))

    def buzzer(self, beep=50):
        return self._submit(lambda dll: dll.Buzzer(1, beep))

    def read_card(self):
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.ReadCard(1, b)))

    def issue_guest_card(self, lock_no, check_out, generation=1):
        """lock_no: six hexadecimal characters such as "01020A"; check_out:
        "YYMMDDHHMM"; generation: 0..255."""
        now = datetime.datetime.now().strftime("%y%m%d%H%M").encode()
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.GuestCard(
            1, 0, 0, generation, 0, 0, now, _encode(check_out), _encode(lock_no), b)))

    def erase_card(self):
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.CardErase(1, 0, b)))

    def read_card_id(self):
        return self._submit(lambda dll: _call(CARDID_BUFSIZE, lambda b: dll.ReadCardID_T5557(1, b)))

    def card_type(self, card_data):
        return self._submit(lambda dll: _call(CARDTYPE_BUFSIZE,
                                              lambda b: dll.GetCardTypeByCardDataStr(_encode(card_data), b)))

    def close(self):
        self._calls.put(None)
        self._thread.join()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _submit(self, call):
        future = concurrent.futures.Future()
        self._calls.put((call, future))
        return future

    def _run(self, path):
        try:
            dll = load(path)
        except BaseException as error:
            self._loaded.set_exception(error)
            return
        self._loaded.set_result(dll)
        while True:
            _dispatch_messages()  # the link's socket notifications between calls
            try:
                item = self._calls.get(timeout=0.02)
            except queue.Empty:
                continue
            if item is None:
                return
            call, future = item
            try:
                future.set_result(call(dll))
            except BaseException as error:
                future.set_exception(error)


def _dispatch_messages():
    from ctypes import wintypes
    user32 = ctypes.windll.user32
    message = wintypes.MSG()
    while user32.PeekMessageW(ctypes.byref(message), None, 0, 0, 1):  # PM_REMOVE
        user32.TranslateMessage(ctypes.byref(message))
        user32.DispatchMessageW(ctypes.byref(message))
