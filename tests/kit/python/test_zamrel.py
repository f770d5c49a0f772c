"""The Python binding (bindings/python/zamrel.py) against the stand-in library.

Run by tests/kit/run_python_tests.sh, which builds the stand-in and sets
ZAMREL_STANDIN. The binding loads the stand-in through its own load(), as it
would load Zamrel.dll on Windows (ctypes.WinDLL, which Linux lacks, is
CDLL here: one calling convention).
"""
from __future__ import annotations

import asyncio
import contextlib
import ctypes
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

import standin

zamrel = standin.import_binding()
STANDIN_PATH = standin.standin_path()
STANDIN = standin.StandIn(STANDIN_PATH)
FUNCTIONS = standin.header_functions()
HERE = Path(__file__).resolve().parent

CARD = "551501020A2512161200000000000000000000000000"
GUEST_TYPE = "6宾客卡"  # "6" and "guest card"


def link_threads():
    return [t for t in threading.enumerate() if t.name == "Zamrel link"]


@contextlib.contextmanager
def current_folder(path):
    before = os.getcwd()
    os.chdir(path)
    try:
        yield
    finally:
        os.chdir(before)


class StandInTest(unittest.TestCase):
    """Each test starts with an empty log, the default answers and no link
    thread left by another test; recorder sees the calls of the links made
    with new_link()."""

    def setUp(self):
        self.assertEqual(link_threads(), [], "a link thread is left from an earlier test")
        STANDIN.reset()
        self.addCleanup(STANDIN.reset)
        # As in a process of its own: no link opened yet.
        zamrel._opened = False

    def new_link(self, recorder_calls=None):
        link = zamrel.Link(STANDIN_PATH)
        self.addCleanup(link.close)
        recorder = standin.Recorder(link.dll, FUNCTIONS)
        if recorder_calls is not None:
            recorder.calls = recorder_calls
        return link, recorder


# ---- Loading ---------------------------------------------------------------

def fake_dll(path, machine):
    """The first bytes of a Windows DLL for the given machine: the DOS
    header (its offset 0x3C gives the PE header's place) and the PE header's
    signature and machine field."""
    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    dos[0x3C:0x40] = (0x40).to_bytes(4, "little")
    Path(path).write_bytes(bytes(dos) + b"PE\0\0" + machine.to_bytes(2, "little") + bytes(200))


class LoadingTest(unittest.TestCase):
    def test_by_default_the_dll_beside_the_module(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as elsewhere:
            kit = Path(folder).resolve()
            shutil.copy(standin.binding_dir() / "zamrel.py", kit)
            copy = standin.import_binding(kit)
            with current_folder(elsewhere):
                with self.assertRaises(FileNotFoundError) as caught:
                    copy.Link()
                self.assertIn(str(kit / "Zamrel.dll"), str(caught.exception))
                shutil.copy(STANDIN_PATH, kit / "Zamrel.dll")
                with copy.Link() as link:
                    self.assertEqual(link.buzzer().result(timeout=30), 0)

    def test_a_relative_path_counts_from_the_current_folder(self):
        # dlopen, like Windows' LoadLibrary since Python 3.8, does not search
        # the current folder for a bare name: the binding must make it full.
        with tempfile.TemporaryDirectory() as folder, current_folder(folder):
            shutil.copy(STANDIN_PATH, "Zamrel.dll")
            self.assertEqual(zamrel.version(zamrel.load("Zamrel.dll")),
                             zamrel.Reply(0, "Velkor-20250108-5555"))
        with tempfile.TemporaryDirectory() as folder, current_folder(folder):
            with self.assertRaises(FileNotFoundError) as caught:
                zamrel.load("Zamrel.dll")
            self.assertIn(os.path.join(os.getcwd(), "Zamrel.dll"), str(caught.exception))

    def test_a_dll_of_the_wrong_width_is_named_with_both_widths(self):
        bits = struct.calcsize("P") * 8
        for machine, dll_bits in [(0x014C, 32), (0x8664, 64), (0xAA64, 64)]:
            with self.subTest(machine=hex(machine)), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "Zamrel.dll")
                fake_dll(path, machine)
                with self.assertRaises(OSError) as caught:
                    zamrel.load(path)
                message = str(caught.exception)
                self.assertIn(path, message)
                if dll_bits != bits:
                    self.assertIn(f"{dll_bits}-bit DLL", message)
                    self.assertIn(f"this Python is {bits}-bit", message)
                else:
                    self.assertNotIn("-bit DLL", message)

    def test_the_sample_runs_with_the_dll_beside_the_module(self):
        with tempfile.TemporaryDirectory() as folder:
            kit, elsewhere = Path(folder, "kit"), Path(folder, "elsewhere")
            kit.mkdir()
            elsewhere.mkdir()
            for name in ("zamrel.py", "sample.py"):
                shutil.copy(standin.binding_dir() / name, kit)
            shutil.copy(STANDIN_PATH, kit / "Zamrel.dll")
            # As "python kit/sample.py" run from another folder would.
            script = (f"import sys, runpy; sys.path[:0] = [{str(HERE)!r}, {str(kit)!r}]; "
                      f"import standin; standin.provide_windll(); sys.argv = ['sample.py']; "
                      f"runpy.run_path({str(kit / 'sample.py')!r}, run_name='__main__')")
            run = subprocess.run([sys.executable, "-c", script], cwd=elsewhere, capture_output=True, timeout=60,
                                 env={**os.environ, "PYTHONIOENCODING": "utf-8"})
        output = run.stdout.decode("utf-8")
        self.assertEqual(run.returncode, 0, output + run.stderr.decode("utf-8", "replace"))
        self.assertIn("Velkor-20250108-5555", output)
        self.assertIn("Lock number: 01020A", output)
        self.assertIn(f"Card type:   {GUEST_TYPE}", output)


# ---- Declarations ----------------------------------------------------------

class DeclarationsTest(unittest.TestCase):
    TYPES = {"int": {"c_int"}, "text": {"c_char_p"}, "buffer": {"LP_c_char", "c_char_p"}}
    RESULTS = {"int": "c_int", "void": None}

    def test_the_dump_shows_every_function_as_the_header_declares_it(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "python.json")
            subprocess.run([sys.executable, str(HERE / "dump_declarations.py"), "--standin", STANDIN_PATH,
                            "--binding", str(standin.binding_dir()), "--out", out], check=True, timeout=60)
            dump = json.loads(Path(out).read_text())
        self.assertEqual(sorted(dump["functions"]), sorted(FUNCTIONS))
        for name, function in FUNCTIONS.items():
            with self.subTest(name):
                declared = dump["functions"][name]
                self.assertEqual(declared["entry"], name)
                self.assertEqual(declared["convention"], "stdcall")
                self.assertEqual(declared["result"], self.RESULTS[function.result])
                self.assertIsNotNone(declared["args"], "argtypes not set")
                self.assertEqual(len(declared["args"]), len(function.kinds))
                for index, (kind, ctype) in enumerate(zip(function.kinds, declared["args"])):
                    self.assertIn(ctype, self.TYPES[kind], f"argument {index}")
        self.assertEqual({"ZAMREL_" + n: v for n, v in dump["sizes"].items()}, standin.header_sizes())


# ---- Every wrapper, through the stand-in -----------------------------------

def gbk(text):
    return text.encode("cp936")


class Case:
    """A wrapper call: what the stand-in answers, what must reach it (by
    argument position: a value, or a pattern for bytes), what comes back."""

    def __init__(self, label, function, call, answer, expected, arguments, async_call=None, on_link_thread=True):
        self.label, self.function, self.call, self.answer = label, function, call, answer
        self.expected, self.arguments, self.async_call = expected, arguments, async_call
        self.on_link_thread = on_link_thread


CASES = [
    Case("open", "initializeUSB", lambda link: link.open(), (0, b""), 0, {},
         lambda link: link.open_async()),
    Case("buzzer", "Buzzer", lambda link: link.buzzer(77), (4, b""), 4, {1: 77},
         lambda link: link.buzzer_async(77)),
    Case("read_card", "ReadCard", lambda link: link.read_card(), (3, b"5515ABCD"), zamrel.Reply(3, "5515ABCD"), {},
         lambda link: link.read_card_async()),
    Case("issue_guest_card", "GuestCard", lambda link: link.issue_guest_card("房间01020A", "2512161200", 7),
         (0, CARD.encode()), zamrel.Reply(0, CARD),
         {3: 7, 6: re.compile(rb"\d{10}"), 7: b"2512161200", 8: gbk("房间01020A")},
         lambda link: link.issue_guest_card_async("房间01020A", "2512161200", 7)),
    Case("erase_card", "CardErase", lambda link: link.erase_card(), (2, b"C9FFFF"), zamrel.Reply(2, "C9FFFF"), {},
         lambda link: link.erase_card_async()),
    Case("read_card_id", "ReadCardID_T5557", lambda link: link.read_card_id(), (0, b"00000000005A3C91"),
         zamrel.Reply(0, "00000000005A3C91"), {}, lambda link: link.read_card_id_async()),
    Case("card_type", "GetCardTypeByCardDataStr", lambda link: link.card_type("5515卡片"), (0, gbk(GUEST_TYPE)),
         zamrel.Reply(0, GUEST_TYPE), {0: gbk("5515卡片")}, lambda link: link.card_type_async("5515卡片")),
    Case("lock_number", "GetGuestLockNoByCardDataStr", lambda link: zamrel.lock_number(link.dll, "5515卡"),
         (0, b"01020A"), zamrel.Reply(0, "01020A"), {1: gbk("5515卡")}, on_link_thread=False),
    Case("check_out_time", "GetGuestETimeByCardDataStr", lambda link: zamrel.check_out_time(link.dll, "5515卡"),
         (10, b"2512161200"), zamrel.Reply(10, "2512161200"), {1: gbk("5515卡")}, on_link_thread=False),
    Case("version", "GetDLLVersion", lambda link: zamrel.version(link.dll), (0, b"Velkor-20250108-5555"),
         zamrel.Reply(0, "Velkor-20250108-5555"), {}, on_link_thread=False),
]


def result_of(value):
    return value.result(timeout=30) if hasattr(value, "result") else value


class WrapperTest(StandInTest):
    def check_call(self, case, recorder, result):
        self.assertEqual(result, case.expected)
        log = STANDIN.log()
        self.assertEqual([call.name for call in log], [case.function])
        args = log[0].args
        self.assertEqual(len(args), len(FUNCTIONS[case.function].kinds))
        for index, expected in case.arguments.items():
            if isinstance(expected, re.Pattern):
                self.assertRegex(args[index], expected, f"argument {index}")
            else:
                self.assertEqual(args[index], expected, f"argument {index}")
        # One call, its buffer checked by the recorder, on the right thread.
        self.assertEqual([c.name for c in recorder.calls], [case.function])
        thread = recorder.calls[0].thread
        if case.on_link_thread:
            self.assertEqual(thread, "Zamrel link")
        else:
            self.assertEqual(thread, threading.current_thread().name)

    def test_every_wrapper_sends_its_arguments_and_reads_its_reply(self):
        link, recorder = self.new_link()
        for case in CASES:
            with self.subTest(case.label):
                STANDIN.reset()
                recorder.calls.clear()
                STANDIN.answer(case.function, *case.answer)
                self.check_call(case, recorder, result_of(case.call(link)))

    def test_every_async_wrapper_runs_on_the_link_thread(self):
        link, recorder = self.new_link()

        async def run(case):
            return await case.async_call(link)

        for case in (c for c in CASES if c.async_call):
            with self.subTest(case.label):
                STANDIN.reset()
                recorder.calls.clear()
                STANDIN.answer(case.function, *case.answer)
                self.check_call(case, recorder, asyncio.run(run(case)))

    def test_the_event_loop_runs_while_a_card_call_waits(self):
        link, _ = self.new_link()
        STANDIN.delay(300)
        ticks = 0

        async def main():
            nonlocal ticks
            call = link.read_card_async()
            while not call.done():
                await asyncio.sleep(0.01)
                ticks += 1
            return await call

        self.assertEqual(asyncio.run(main()).code, 0)
        self.assertGreaterEqual(ticks, 5)

    def test_an_async_call_outside_an_event_loop_is_refused_before_anything_is_sent(self):
        link, _ = self.new_link()
        with self.assertRaises(RuntimeError):
            link.read_card_async()
        link.close()
        self.assertEqual(STANDIN.log(), [])


# ---- Texts the library would refuse ----------------------------------------

class TextTest(StandInTest):
    REFUSED = [
        # label, call, error, the argument named
        ("| in a lock number", lambda l: l.issue_guest_card("01|20A", "2512161200"), ValueError, "lock_no"),
        ("control character in a check-out", lambda l: l.issue_guest_card("01020A", "2512161200\n"),
         ValueError, "check_out"),
        ("tab in a card data string", lambda l: l.card_type("5515\t00"), ValueError, "card_data"),
        # 亅 is 0x81 0x7C in code page 936: the library sees a "|".
        ("| as a character's second byte", lambda l: l.card_type("5515亅"), ValueError, "card_data"),
        ("65 characters, 130 bytes", lambda l: l.card_type("卡" * 65), ValueError, "card_data"),
        ("129 bytes", lambda l: l.issue_guest_card("0" * 129, "2512161200"), ValueError, "lock_no"),
        ("not in code page 936", lambda l: l.issue_guest_card("01020A", "25121612한"), ValueError, "check_out"),
        ("not in code page 936, decoder", lambda l: zamrel.lock_number(l.dll, "5515한"), ValueError, "card_data"),
        ("not a text", lambda l: l.card_type(5515), TypeError, "card_data"),
    ]

    def test_a_refused_text_raises_naming_the_argument_and_sends_nothing(self):
        link, _ = self.new_link()
        for label, call, error, argument in self.REFUSED:
            with self.subTest(label):
                with self.assertRaises(error) as caught:
                    call(link)
                self.assertIn(argument, str(caught.exception))
        link.close()
        self.assertEqual(STANDIN.log(), [])

    def test_the_longest_texts_are_sent_whole(self):
        link, _ = self.new_link()
        for text in ("A" * 128, "卡" * 64):
            with self.subTest(text[:3]):
                STANDIN.reset()
                link.card_type(text).result(timeout=30)
                self.assertEqual(STANDIN.log()[0].args[0], gbk(text))


# ---- The link thread and misuse --------------------------------------------

def voluntary_switches(thread):
    status = Path(f"/proc/self/task/{thread.native_id}/status").read_text()
    return int(re.search(r"voluntary_ctxt_switches:\s*(\d+)", status).group(1))


LINK_CALLS = [
    ("open", lambda l: l.open()), ("buzzer", lambda l: l.buzzer()), ("read_card", lambda l: l.read_card()),
    ("issue_guest_card", lambda l: l.issue_guest_card("01020A", "2512161200")),
    ("erase_card", lambda l: l.erase_card()), ("read_card_id", lambda l: l.read_card_id()),
    ("card_type", lambda l: l.card_type(CARD)),
]


def close_within(test, link, seconds=10):
    """Closes on another thread, so that a close that never returns fails
    the test instead of hanging it."""
    closing = threading.Thread(target=link.close, daemon=True)
    closing.start()
    closing.join(seconds)
    test.assertFalse(closing.is_alive(), f"close() has not returned in {seconds} s")


class LinkThreadTest(StandInTest):
    def test_the_thread_sleeps_while_there_is_no_call(self):
        link, _ = self.new_link()
        link.buzzer().result(timeout=30)
        [thread] = link_threads()
        before = voluntary_switches(thread)
        time.sleep(0.5)
        # A thread that polls every 20 ms wakes about 25 times here.
        self.assertLessEqual(voluntary_switches(thread) - before, 2)
        self.assertEqual(link.buzzer().result(timeout=30), 0)

    def test_a_call_after_close_fails_at_once_and_close_twice_is_harmless(self):
        link, _ = self.new_link()
        close_within(self, link)
        close_within(self, link)
        self.assertTrue(link.closed)
        for label, call in LINK_CALLS:
            with self.subTest(label):
                with self.assertRaises(RuntimeError):
                    call(link)

        async def async_call():
            with self.assertRaises(RuntimeError):
                link.read_card_async()

        asyncio.run(async_call())
        self.assertEqual(STANDIN.log(), [])
        self.assertEqual(link_threads(), [])

    def test_close_finishes_the_calls_queued_before_it(self):
        # The last Link, whose close ends the thread; and one of two.
        for links in (1, 2):
            with self.subTest(links=links):
                STANDIN.reset()
                other = self.new_link()[0] if links == 2 else None
                link, _ = self.new_link()
                STANDIN.delay(100)
                calls = [call(link) for _, call in LINK_CALLS]
                close_within(self, link)
                self.assertEqual([c.done() and c.exception() for c in calls], [None] * len(calls))
                self.assertEqual([c.name for c in STANDIN.log()],
                                 ["initializeUSB", "Buzzer", "ReadCard", "GuestCard", "CardErase", "ReadCardID_T5557",
                                  "GetCardTypeByCardDataStr"])
                if other:
                    self.assertEqual(other.buzzer().result(timeout=30), 0)
                    close_within(self, other)
                self.assertEqual(link_threads(), [])

    def test_close_from_a_callback_on_the_link_thread_does_not_hang(self):
        link, _ = self.new_link()
        first = link.read_card()
        first.add_done_callback(lambda _: link.close())
        self.assertEqual(first.result(timeout=30).code, 0)
        deadline = time.monotonic() + 30
        while link_threads() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(link_threads(), [])
        with self.assertRaises(RuntimeError):
            link.read_card()

    def test_a_second_link_shares_the_thread_and_leaves_the_first_working(self):
        recorded = []
        first, _ = self.new_link(recorded)
        self.assertEqual(first.open().result(timeout=30), 0)
        second, _ = self.new_link(recorded)
        STANDIN.reset()
        STANDIN.delay(50)
        calls = [second.open(), first.buzzer(1), second.buzzer(2), first.read_card(), second.card_type(CARD),
                 first.buzzer(3)]
        self.assertEqual([c.result(timeout=30) for c in calls][1:3], [0, 0])
        self.assertEqual([(c.name, c.args) for c in STANDIN.log()],
                         [("initializeUSB", [1]), ("Buzzer", [1, 1]), ("Buzzer", [1, 2]), ("ReadCard", [1, "buf"]),
                          ("GetCardTypeByCardDataStr", [CARD.encode(), "buf"]), ("Buzzer", [1, 3])])
        self.assertEqual(len({r.thread_id for r in recorded}), 1)
        self.assertEqual(recorded[0].thread, "Zamrel link")
        self.assertEqual(len(link_threads()), 1)

        close_within(self, second)
        self.assertEqual(first.buzzer(4).result(timeout=30), 0)
        self.assertEqual(len(link_threads()), 1)
        close_within(self, first)
        self.assertEqual(link_threads(), [])


class ReopenTest(StandInTest):
    """After a 1 the link thread opens the link again before the next card
    call; a new link thread does so before its first one, once a link was
    opened."""

    CARD_CALLS = [(label, call) for label, call in LINK_CALLS if label != "open"]
    FUNCTION = {"buzzer": "Buzzer", "read_card": "ReadCard", "issue_guest_card": "GuestCard",
                "erase_card": "CardErase", "read_card_id": "ReadCardID_T5557", "card_type": "GetCardTypeByCardDataStr"}

    def names(self):
        return [c.name for c in STANDIN.log()]

    def code(self, future):
        result = future.result(timeout=30)
        return result.code if isinstance(result, zamrel.Reply) else result

    def test_after_a_1_the_next_card_call_opens_the_link_first(self):
        link, _ = self.new_link()
        self.assertEqual(link.open().result(timeout=30), 0)
        for label, call in self.CARD_CALLS:
            with self.subTest(label):
                function = self.FUNCTION[label]
                STANDIN.reset()
                STANDIN.answer(function, 1)
                self.assertEqual(self.code(call(link)), 1)
                STANDIN.answer(function, 0)
                self.assertEqual(self.code(call(link)), 0)
                self.assertEqual(self.code(call(link)), 0)
                self.assertEqual(self.names(), [function, "initializeUSB", function, function])

    def test_after_open_gave_1_the_first_card_call_opens_it_again(self):
        link, _ = self.new_link()
        STANDIN.answer("initializeUSB", 1)
        self.assertEqual(link.open().result(timeout=30), 1)
        STANDIN.answer("initializeUSB", 0)
        self.assertEqual(link.buzzer().result(timeout=30), 0)
        self.assertEqual(self.names(), ["initializeUSB", "initializeUSB", "Buzzer"])

    def test_turned_off_the_calls_go_on_without_opening(self):
        link = zamrel.Link(STANDIN_PATH, reopen_after_no_reply=False)
        self.addCleanup(link.close)
        self.assertEqual(link.open().result(timeout=30), 0)
        STANDIN.answer("ReadCard", 1)
        self.assertEqual([link.read_card().result(timeout=30).code for _ in range(2)], [1, 1])
        self.assertEqual(self.names(), ["initializeUSB", "ReadCard", "ReadCard"])

    def test_a_new_link_thread_opens_the_link_before_its_first_card_call(self):
        # Never opened in this process: a card call goes as it is (and the
        # library answers 10).
        link, _ = self.new_link()
        self.assertEqual(link.buzzer().result(timeout=30), 0)
        self.assertEqual(link.open().result(timeout=30), 0)
        close_within(self, link)
        self.assertEqual(link_threads(), [])
        # Opened on a thread that has ended: the new thread opens it first.
        again, _ = self.new_link()
        self.assertEqual(again.read_card_id().result(timeout=30).code, 0)
        self.assertEqual(again.read_card_id().result(timeout=30).code, 0)
        self.assertEqual(self.names(), ["Buzzer", "initializeUSB", "initializeUSB", "ReadCardID_T5557",
                                        "ReadCardID_T5557"])


if __name__ == "__main__":
    unittest.main()
