"""Zamrel.dll for Python 3.8+, through ctypes (Windows only).

The DLL must have the interpreter's width: 64-bit Python needs
dist/x64/Zamrel.dll, 32-bit Python dist/x86/Zamrel.dll. By default it is
loaded from this module's own folder (put Zamrel.dll beside zamrel.py);
load() and Link() also take a path. Python does not look for a DLL in the
current folder or on PATH, so the path is always made a full one.

load() gives the 21 functions as zamrel.h declares them: stdcall (WinDLL),
int arguments, input texts as bytes, output buffers made with
ctypes.create_string_buffer(<NAME>_BUFSIZE). Texts are 8-bit, code page 936.

The link belongs to the thread that opened it, and a card call blocks its
thread for up to about 3 s. Link keeps every call on one thread of its own,
which sleeps until there is a call or a window message, and dispatches the
messages. Its methods return concurrent.futures.Future objects; the *_async
methods return awaitables for asyncio:

    with zamrel.Link() as link:
        link.open().result()
        reply = link.read_card().result()   # Reply(code=0, text="5515...")

    async def main():
        with zamrel.Link() as link:
            await link.open_async()
            reply = await link.read_card_async()

Every Link of one process shares one thread, so the library's calls run in
one order on the thread that opened its link, whichever Link makes them.
(The library refuses, with 10, a card call on any other thread than the one
its link was opened on.) On Windows a second link thread in the process, as
a sub-interpreter with its own copy of this module would start, is refused:
Link() raises RuntimeError while another interpreter's link thread runs.

After a call that answered 1 (no reply in time: the lock service was down
or restarting, say), the link thread opens the library's link again
(initializeUSB, which restarts it at once) before its next card call, so a
desk that started before its lock service, or outlived a restart, recovers
by itself. A link thread started after an earlier one had opened the link
does the same before its first card call. Link(reopen_after_no_reply=False)
turns this off for that Link's calls: they go on with 1 until open().
"""
from __future__ import annotations

import asyncio
import concurrent.futures
import ctypes
import datetime
import os
import struct
import threading
from collections import deque
from ctypes import POINTER, c_char, c_char_p, c_int
from typing import Callable, Deque, List, NamedTuple, Optional, Tuple, TypeVar, Union

# Output buffer sizes, terminating zero included.
CARDDATA_BUFSIZE = 129
CARDTYPE_BUFSIZE = 33
CARDID_BUFSIZE = 17
LOCKNO_BUFSIZE = 7
TIME_BUFSIZE = 11
VERSION_BUFSIZE = 21

CODEPAGE = 936
ENCODING = "cp936"
# The most bytes of a text the library sends to the lock service.
MAX_REQUEST_TEXT = 128

# Results.
OK = 0
NO_REPLY = 1
FAILED = 10
UNSUPPORTED = -1
FETCH_OK = 0
FETCH_NO_ANSWER = -1
FETCH_FAILED = -2

DLL_NAME = "Zamrel.dll"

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

PathLike = Union[str, "os.PathLike[str]"]
Text = Union[str, bytes]
T = TypeVar("T")


# ---- Loading ---------------------------------------------------------------

def default_path() -> str:
    """Zamrel.dll in this module's folder."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), DLL_NAME)


def load(path: Optional[PathLike] = None) -> ctypes.WinDLL:
    """The DLL with every function's types set (WinDLL: stdcall).

    path: the DLL; by default Zamrel.dll beside this module. A relative path
    counts from the current folder.
    """
    path = default_path() if path is None else os.path.abspath(path)
    try:
        dll = ctypes.WinDLL(path)
    except OSError as error:
        raise _load_error(path, error) from error
    for name, (restype, argtypes) in PROTOTYPES.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes
    return dll


# The PE header's machine field: the width of the code in a DLL.
_MACHINES = {0x014C: ("x86", 32), 0x8664: ("x64", 64), 0x01C4: ("ARM", 32), 0xAA64: ("ARM64", 64)}


def _pe_machine(path: str) -> Optional[int]:
    """The machine field of a DLL's PE header, or None when it has none."""
    try:
        with open(path, "rb") as file:
            dos = file.read(64)
            if len(dos) < 64 or dos[:2] != b"MZ":
                return None
            file.seek(int.from_bytes(dos[0x3C:0x40], "little"))
            pe = file.read(6)
    except OSError:
        return None
    if len(pe) < 6 or pe[:4] != b"PE\0\0":
        return None
    return int.from_bytes(pe[4:6], "little")


def _load_error(path: str, error: OSError) -> OSError:
    """An error that names the path tried and, for a DLL of the wrong
    width, both widths."""
    if not os.path.isfile(path):
        return FileNotFoundError(f"{DLL_NAME} not found: {path} (give load() or Link() its path)")
    bits = struct.calcsize("P") * 8
    machine = _pe_machine(path)
    if machine in _MACHINES:
        name, dll_bits = _MACHINES[machine]
        if dll_bits != bits:
            wanted = "x64" if bits == 64 else "x86"
            return OSError(f"cannot load {path}: it is a {dll_bits}-bit DLL ({name}) and this Python is "
                           f"{bits}-bit; use the {wanted} {DLL_NAME}")
    return OSError(f"cannot load {path}: {error}")


# ---- Texts and replies -----------------------------------------------------

class Reply(NamedTuple):
    code: int
    text: str


def _encode(name: str, text: Text) -> bytes:
    """A caller's text as code page 936 bytes; ValueError names the argument."""
    if isinstance(text, bytes):
        return text
    if not isinstance(text, str):
        raise TypeError(f"{name}: a str or bytes is needed, not {type(text).__name__}")
    try:
        return text.encode(ENCODING)
    except UnicodeEncodeError as error:
        raise ValueError(f"{name}: {text[error.start:error.end]!r} has no code page {CODEPAGE} form") from None


def _request_text(name: str, text: Text) -> bytes:
    """A text the library sends to the lock service. The library refuses
    (result 10, nothing sent) a "|" or a byte below 32 anywhere (also inside
    a two-byte character) and more than 128 bytes: say which argument."""
    data = _encode(name, text)
    if len(data) > MAX_REQUEST_TEXT:
        raise ValueError(f"{name}: {len(data)} bytes in code page {CODEPAGE}, more than {MAX_REQUEST_TEXT}")
    for index, byte in enumerate(data):
        if byte == 0x7C or byte < 32:
            raise ValueError(f"{name}: byte {index} is {bytes([byte])!r}; the lock service takes no '|' "
                             f"or control character")
    return data


def _call(size: int, call: Callable[[ctypes.Array], int]) -> Reply:
    """Calls with a fresh buffer; the result code and the decoded text."""
    buffer = ctypes.create_string_buffer(size)
    code = call(buffer)
    return Reply(code, buffer.value.decode(ENCODING, errors="replace"))


def lock_number(dll: ctypes.WinDLL, card_data: Text) -> Reply:
    """The lock number of a guest card (no lock service, no waiting)."""
    data = _encode("card_data", card_data)
    return _call(LOCKNO_BUFSIZE, lambda b: dll.GetGuestLockNoByCardDataStr(0, data, b))


def check_out_time(dll: ctypes.WinDLL, card_data: Text) -> Reply:
    """The check-out time "YYMMDDHHMM" of a guest card (no waiting)."""
    data = _encode("card_data", card_data)
    return _call(TIME_BUFSIZE, lambda b: dll.GetGuestETimeByCardDataStr(0, data, b))


def version(dll: ctypes.WinDLL) -> Reply:
    return _call(VERSION_BUFSIZE, dll.GetDLLVersion)


# ---- The link thread -------------------------------------------------------

class _EventWaiter:
    """Sleeps until woken. Where there are no window messages (the tests'
    stand-in library on Linux), this is all the link thread needs."""

    def __init__(self) -> None:
        self._event = threading.Event()

    def wake(self) -> None:
        self._event.set()

    def wait(self) -> None:
        self._event.wait()
        self._event.clear()

    def dispatch(self) -> None:
        pass

    def close(self) -> None:
        pass


class _WindowsWaiter:
    """Sleeps until woken or until a window message arrives for the thread
    (the library's socket notifications), and dispatches the messages."""

    def __init__(self) -> None:
        from ctypes import wintypes
        self._user32 = user32 = ctypes.WinDLL("user32")
        self._kernel32 = kernel32 = ctypes.WinDLL("kernel32")
        kernel32.CreateEventW.restype = wintypes.HANDLE
        kernel32.CreateEventW.argtypes = [ctypes.c_void_p, wintypes.BOOL, wintypes.BOOL, wintypes.LPCWSTR]
        kernel32.SetEvent.argtypes = [wintypes.HANDLE]
        kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
        user32.MsgWaitForMultipleObjectsEx.restype = wintypes.DWORD
        user32.MsgWaitForMultipleObjectsEx.argtypes = [wintypes.DWORD, POINTER(wintypes.HANDLE), wintypes.DWORD,
                                                       wintypes.DWORD, wintypes.DWORD]
        user32.PeekMessageW.argtypes = [POINTER(wintypes.MSG), wintypes.HWND, wintypes.UINT, wintypes.UINT,
                                        wintypes.UINT]
        user32.TranslateMessage.argtypes = [POINTER(wintypes.MSG)]
        user32.DispatchMessageW.restype = ctypes.c_ssize_t
        user32.DispatchMessageW.argtypes = [POINTER(wintypes.MSG)]
        # Auto-reset: a wake before the wait is kept, not lost.
        self._event = wintypes.HANDLE(kernel32.CreateEventW(None, False, False, None))
        if not self._event:
            raise ctypes.WinError()
        self._message = wintypes.MSG()

    def wake(self) -> None:
        self._kernel32.SetEvent(self._event)

    def wait(self) -> None:
        INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE, WAIT_FAILED = 0xFFFFFFFF, 0x04FF, 0x0004, 0xFFFFFFFF
        # Returns on the event or on any message in the queue, also one
        # already seen but not yet removed.
        if self._user32.MsgWaitForMultipleObjectsEx(1, ctypes.byref(self._event), INFINITE, QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE) == WAIT_FAILED:
            raise ctypes.WinError()

    def dispatch(self) -> None:
        PM_REMOVE = 1
        message = ctypes.byref(self._message)
        while self._user32.PeekMessageW(message, None, 0, 0, PM_REMOVE):
            self._user32.TranslateMessage(message)
            self._user32.DispatchMessageW(message)

    def close(self) -> None:
        self._kernel32.CloseHandle(self._event)


def _new_waiter() -> Union[_EventWaiter, _WindowsWaiter]:
    return _WindowsWaiter() if os.name == "nt" else _EventWaiter()


class _ProcessMark:
    """Owned by the link thread while it runs: a named mutex of the process,
    which no other interpreter's link thread can own meanwhile (Windows
    only; elsewhere every mark is granted)."""

    def __init__(self) -> None:
        self._handle = None
        if os.name != "nt":
            return
        from ctypes import wintypes
        kernel32 = ctypes.WinDLL("kernel32")
        kernel32.CreateMutexW.restype = wintypes.HANDLE
        kernel32.CreateMutexW.argtypes = [ctypes.c_void_p, wintypes.BOOL, wintypes.LPCWSTR]
        kernel32.WaitForSingleObject.restype = wintypes.DWORD
        kernel32.WaitForSingleObject.argtypes = [wintypes.HANDLE, wintypes.DWORD]
        kernel32.ReleaseMutex.argtypes = [wintypes.HANDLE]
        kernel32.CloseHandle.argtypes = [wintypes.HANDLE]
        self._kernel32 = kernel32
        handle = kernel32.CreateMutexW(None, False, f"Local\\Zamrel.LinkThread.{os.getpid()}")
        if not handle:
            raise ctypes.WinError()
        WAIT_OBJECT_0, WAIT_ABANDONED = 0, 0x80
        if kernel32.WaitForSingleObject(handle, 0) not in (WAIT_OBJECT_0, WAIT_ABANDONED):
            kernel32.CloseHandle(handle)
            raise RuntimeError("another link thread of this process (another interpreter's zamrel.Link) holds the "
                               "library's one link, which a Link made here would take from it: make every Link in "
                               "one interpreter, or close the other's Links first")
        self._handle = handle

    def release(self) -> None:
        if self._handle:
            self._kernel32.ReleaseMutex(self._handle)
            self._kernel32.CloseHandle(self._handle)
            self._handle = None


class _LinkThread:
    """The one thread that makes every call of every open Link, in the
    order they were made. It ends when the last Link using it is closed,
    after the calls already queued."""

    def __init__(self, reopen_first: bool) -> None:
        self.users = 0
        self.ending = False  # no Link uses it: ends once the queue is empty
        self.ended = False
        # Open the link again before the next card call (link thread only).
        self.reopen = reopen_first
        self._calls: Deque[Tuple[Callable[[], object], concurrent.futures.Future]] = deque()
        self._waiter = _new_waiter()
        self._mark: Optional[_ProcessMark] = None
        self._mark_error: Optional[BaseException] = None
        started = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(started,), name="Zamrel link", daemon=True)
        self.thread.start()
        started.wait()
        if self._mark_error is not None:
            self.thread.join()
            raise self._mark_error

    def submit(self, call: Callable[[], T]) -> concurrent.futures.Future[T]:
        """Queues a call (under _lock)."""
        future: concurrent.futures.Future = concurrent.futures.Future()
        self._calls.append((call, future))
        self._waiter.wake()
        return future

    def end(self) -> None:
        """Ends after the queued calls (under _lock)."""
        self.ending = True
        self._waiter.wake()

    def _run(self, started: threading.Event) -> None:
        try:
            self._mark = _ProcessMark()
        except BaseException as error:
            self._mark_error = error
            self._waiter.close()
            return
        finally:
            started.set()
        try:
            while True:
                self._waiter.dispatch()  # the link's socket notifications between calls
                with _lock:
                    item = self._calls.popleft() if self._calls else None
                    if item is None and self.ending:
                        self._mark.release()  # before it counts as ended: the next thread takes it
                        self.ended = True
                        _changed.notify_all()
                        return
                if item is None:
                    self._waiter.wait()
                    continue
                call, future = item
                if not future.set_running_or_notify_cancel():
                    continue
                try:
                    result = call()
                except BaseException as error:
                    future.set_exception(error)
                else:
                    future.set_result(result)
        finally:
            self._mark.release()
            self._waiter.close()


# Guards the shared thread, its queue and every Link's state.
_lock = threading.Lock()
# Notified when an ending thread ends, or is kept for a new Link.
_changed = threading.Condition(_lock)
_shared: Optional[_LinkThread] = None
# A Link has opened the library's link (so a new link thread opens it again).
_opened = False


def _attach() -> _LinkThread:
    """The shared thread, started when no Link is open."""
    global _shared
    with _lock:
        if _shared is None or _shared.ended:
            _shared = _LinkThread(_opened)
        elif _shared.ending:
            # The last Link is closing: its thread goes on, for the new one
            # too, so that the library's calls stay on one thread.
            _shared.ending = False
            _changed.notify_all()
        _shared.users += 1
        return _shared


def _detach(link_thread: _LinkThread) -> bool:
    """One Link less (under _lock); True when it was the last one."""
    link_thread.users -= 1
    if link_thread.users:
        return False
    link_thread.end()
    return True


# ---- Link ------------------------------------------------------------------

class Link:
    """The link to the lock service, on the link thread.

    Every method checks its arguments (ValueError or TypeError naming the
    argument), queues its call and returns at once: a
    concurrent.futures.Future, or for the *_async methods an asyncio future
    of the running event loop. The calls run in the order made. A call after
    close() raises RuntimeError.

    Make one Link per process and keep it: the library's connection lives as
    long as the process, and close() only lets the thread end. A second Link
    opened meanwhile shares the first one's thread and does not disturb it.

    reopen_after_no_reply: after a 1, open the link again before the next
    card call (see the module's notes); False turns that off for this Link.
    """

    def __init__(self, path: Optional[PathLike] = None, reopen_after_no_reply: bool = True) -> None:
        self.dll = load(path)
        self.reopen_after_no_reply = reopen_after_no_reply
        self._pending: List[concurrent.futures.Future] = []
        self._closed = False
        self._thread = _attach()

    @property
    def closed(self) -> bool:
        return self._closed

    # Card functions: futures.

    def open(self) -> concurrent.futures.Future[int]:
        """Opens the link (about 1 s; 6 s when no lock service answers)."""
        return self._submit(lambda dll: dll.initializeUSB(1), _OPEN)

    def buzzer(self, beep: int = 50) -> concurrent.futures.Future[int]:
        return self._submit(lambda dll: dll.Buzzer(1, beep), _CARD)

    def read_card(self) -> concurrent.futures.Future[Reply]:
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.ReadCard(1, b)), _CARD)

    def issue_guest_card(self, lock_no: Text, check_out: Text,
                         generation: int = 1) -> concurrent.futures.Future[Reply]:
        """lock_no: six hexadecimal characters such as "01020A"; check_out:
        "YYMMDDHHMM"; generation: 0..255."""
        lock = _request_text("lock_no", lock_no)
        until = _request_text("check_out", check_out)
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.GuestCard(
            1, 0, 0, generation, 0, 0, _now(), until, lock, b)), _CARD)

    def erase_card(self) -> concurrent.futures.Future[Reply]:
        return self._submit(lambda dll: _call(CARDDATA_BUFSIZE, lambda b: dll.CardErase(1, 0, b)), _CARD)

    def read_card_id(self) -> concurrent.futures.Future[Reply]:
        return self._submit(lambda dll: _call(CARDID_BUFSIZE, lambda b: dll.ReadCardID_T5557(1, b)), _CARD)

    def card_type(self, card_data: Text) -> concurrent.futures.Future[Reply]:
        data = _request_text("card_data", card_data)
        return self._submit(lambda dll: _call(CARDTYPE_BUFSIZE, lambda b: dll.GetCardTypeByCardDataStr(data, b)),
                            _CARD)

    # The same for asyncio: each must be called inside a running event loop.

    def open_async(self) -> asyncio.Future[int]:
        return self._in_loop(self.open)

    def buzzer_async(self, beep: int = 50) -> asyncio.Future[int]:
        return self._in_loop(lambda: self.buzzer(beep))

    def read_card_async(self) -> asyncio.Future[Reply]:
        return self._in_loop(self.read_card)

    def issue_guest_card_async(self, lock_no: Text, check_out: Text, generation: int = 1) -> asyncio.Future[Reply]:
        return self._in_loop(lambda: self.issue_guest_card(lock_no, check_out, generation))

    def erase_card_async(self) -> asyncio.Future[Reply]:
        return self._in_loop(self.erase_card)

    def read_card_id_async(self) -> asyncio.Future[Reply]:
        return self._in_loop(self.read_card_id)

    def card_type_async(self, card_data: Text) -> asyncio.Future[Reply]:
        return self._in_loop(lambda: self.card_type(card_data))

    # Lifetime.

    def close(self) -> None:
        """Returns once the calls made before it have run. Harmless twice.
        Called on the link thread (from a future's callback) it does not
        wait: the calls still run."""
        with _lock:
            if self._closed:
                return
            self._closed = True
            pending = self._pending
            self._pending = []
            last = _detach(self._thread)
        if threading.current_thread() is self._thread.thread:
            return
        concurrent.futures.wait(pending)
        if last:
            link_thread = self._thread
            with _lock:
                _changed.wait_for(lambda: link_thread.ended or not link_thread.ending)
                ended = link_thread.ended
            if ended:
                link_thread.thread.join()

    def __enter__(self) -> Link:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _submit(self, call: Callable[[ctypes.WinDLL], T], kind: str) -> concurrent.futures.Future[T]:
        global _opened
        dll = self.dll
        link_thread = self._thread
        reopen = self.reopen_after_no_reply

        def run() -> T:
            # On the link thread.
            if kind == _CARD and reopen and link_thread.reopen:
                dll.initializeUSB(1)  # a restart: returns at once, the request waits for the connection
                link_thread.reopen = False
            result = call(dll)
            code = result.code if isinstance(result, Reply) else result
            if code == NO_REPLY:
                link_thread.reopen = True
            elif kind == _OPEN:
                link_thread.reopen = False
            return result

        with _lock:
            if self._closed:
                raise RuntimeError("this zamrel.Link is closed")
            if kind == _OPEN:
                _opened = True
            future = self._thread.submit(run)
            self._pending = [f for f in self._pending if not f.done()]
            self._pending.append(future)
        return future

    def _in_loop(self, start: Callable[[], concurrent.futures.Future[T]]) -> asyncio.Future[T]:
        loop = asyncio.get_running_loop()  # outside a loop: RuntimeError, nothing queued
        return asyncio.wrap_future(start(), loop=loop)


# What a queued call is, for opening the link again after a 1.
_OPEN = "open"
_CARD = "card"


def _now() -> bytes:
    """The issue time front-desk programs pass: now, "YYMMDDHHMM"."""
    return datetime.datetime.now().strftime("%y%m%d%H%M").encode()
