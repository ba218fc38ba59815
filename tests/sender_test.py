#!/usr/bin/env python3
"""announce-send against the test service on loopback: several hosts, PIN sources, lines from the
arguments or standard input, type and duration, and text that Windows-1252 cannot hold.

usage: sender_test.py LISTEN_EXE SENDER [--wine]
With --wine the sender is a Windows program run under Wine; its text is UTF-8 there too."""
import contextlib
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import select
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from harness import (ClosingService, RefusingService, Resolver, Service, SilentHost,  # noqa: E402  (the same test
                     wait_until)                                                         # services the window scenarios use)

LISTEN, SENDER = sys.argv[1], sys.argv[2]
os.environ["LISTEN_EXE"] = LISTEN
WINE = "--wine" in sys.argv
SEP = "¬"
if WINE and os.environ.get("DISPLAY_FILE"):
    with open(os.environ["DISPLAY_FILE"]) as f:  # the run's screen, which Wine's desktop process uses
        os.environ["DISPLAY"] = f.read().strip()


def received(service, count):
    """The texts of the first `count` lines the service got (waiting for them)."""
    return [text for _, text in service.wait_lines(count)]


def send(*args, stdin=b"", pin=None, open_files=None, prefix=(), stdout_closed=False, stdin_closed=False,
         stdout_full=False, interrupt_after=None, signal_number=signal.SIGINT):
    """Runs the sender; returns (exit code, stdout, stderr). Output goes through files, never pipes.
    `prefix`: a command put in front (a private mount namespace, say); `stdout_closed`, `stdin_closed`:
    that stream closed, as a wrapper's `>&-` or `<&-` leaves it; `interrupt_after`: SIGINT after that
    many seconds (or `signal_number`). `stdin` is bytes, or a path to give as standard input;
    `stdout_full`: its standard output the full device."""
    env = dict(os.environ)
    env.pop("ANNOUNCER_PIN", None)
    if pin is not None:
        env["ANNOUNCER_PIN"] = pin
    if any(isinstance(a, bytes) for a in args) or isinstance(pin, bytes):
        env = {os.fsencode(k): os.fsencode(v) for k, v in env.items()}
        args = [os.fsencode(a) for a in args]
        command = ([b"wine"] if WINE else []) + [os.fsencode(SENDER)] + args
    else:
        command = (["wine", SENDER] if WINE else [SENDER]) + list(args)
    if open_files:  # the sender's open-file limit
        command = ["sh", "-c", f'ulimit -n {open_files} && exec "$@"', "limited"] + command
    if stdout_closed:
        command = ["sh", "-c", 'exec "$@" >&-', "closed"] + command
    if stdin_closed:
        command = ["sh", "-c", 'exec "$@" <&-', "closed"] + command
    if stdout_full:
        command = ["sh", "-c", 'exec "$@" > /dev/full', "full"] + command
    command = list(prefix) + command
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as given:
        if isinstance(stdin, str):  # a path: a folder, say
            given = os.open(stdin, os.O_RDONLY)
        else:
            given.write(stdin)
            given.seek(0)
        process = subprocess.Popen(command, stdin=given, stdout=out, stderr=err, env=env)
        if isinstance(given, int):
            os.close(given)
        if interrupt_after is not None:
            time.sleep(interrupt_after)
            process.send_signal(signal_number)
            send.interrupted_at = time.monotonic()
        try:
            rc = process.wait(90)
        finally:
            if process.poll() is None:
                process.kill()
        send.ended_at = time.monotonic()
        out.seek(0)
        err.seek(0)
        # UTF-8 from both editions; Windows' standard streams end lines with CR LF.
        decode = lambda b: b.decode("utf-8", "replace").replace("\r\n", "\n")
        return rc, decode(out.read()), decode(err.read())


def check(condition, message):
    if not condition:
        raise AssertionError(message)


CASES = []


def case(function):
    """Registers a case, once; every registered case runs, in this file's order, and each is reported.
    A case returns nothing, or the reason it does not apply to this build."""
    CASES.append(function)
    return function


@case
def two_hosts_one_refusing():
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--host", "127.0.0.2", "--port", str(service.port), "--scrolling",
                          "--duration", "25", "Welcome", "Doors open at eight", pin="4321")
        check(rc == 1, f"exit code {rc}")
        check(out == "127.0.0.1: sent\n127.0.0.2: Socket Error # 10061 Connection refused.\n", out)
        check(received(service, 2) == ["4321", f"announce(1,25,[Welcome{SEP}Doors open at eight])"], service.text())


@case
def lines_and_pin_from_standard_input():
    with Service(port=0) as service:
        rc, out, _ = send("--host", "localhost", "--port", str(service.port), "--pin-stdin",
                          stdin=b"9876\nline one\n\nline three\n", pin="ignored")
        check(rc == 0 and out == "localhost: sent\n", (rc, out))
        check(received(service, 2) == ["9876", f"announce(0,10,[line one{SEP}{SEP}line three])"], service.text())


@case
def defaults_and_exact_text():
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), "--duration", "", "a,[b]",
                          stdin=b"not read: there are line arguments")
        check(rc == 0, out)
        check(received(service, 2) == ["", "announce(0,,[a,[b]])"], service.text())
    with Service(port=0) as service:
        # The euro sign is Windows-1252's 0x80: converted from UTF-8 here, from Unicode by Wine.
        rc, _, _ = send("--host", "127.0.0.1", "--port", str(service.port), "5 €")
        check(rc == 0 and received(service, 2)[1] == "announce(0,10,[5 €])", service.text())


@case
def usage_errors():
    with Service(port=0) as service:
        # Each points at the watched port, so that "sends nothing" is seen, not assumed.
        port = str(service.port)
        cases = [(["--host", "127.0.0.1", "--port", port, "--pin", "1234", "x"], "not taken from the command line"),
                 (["--port", port, "x"], "no --host given"),
                 (["--host", "127.0.0.1", "--port", port, "--scrolling", "--pulsating"], "exclude each other"),
                 (["--host", "127.0.0.1", "--port", "0"], "--port takes"),
                 # Numbers are digits only, alike on either side: no sign, no space.
                 (["--host", "127.0.0.1", "--port", f" {port}", "x"], "--port takes"),
                 (["--host", "127.0.0.1", "--port", f"{port} ", "x"], "--port takes"),
                 (["--host", "127.0.0.1", "--port", f"+{port}", "x"], "--port takes"),
                 (["--host", "127.0.0.1", "--port", port, "--jobs", "+5", "x"], "--jobs takes"),
                 (["--host", "127.0.0.1", "--port", port, "--jobs", " 5", "x"], "--jobs takes"),
                 (["--host", "", "--port", port, "x"], "--host needs a host name"),
                 (["--host", "127.0.0.1", "--port", port, "--bogus"], "unknown option --bogus")]
        for args, said in cases:
            rc, out, err = send(*args)
            check(rc == 2 and said in err and out == "", (args, rc, out, err))
        time.sleep(0.2)
        check("connected" not in service.text(), "a usage error sends nothing")
    rc, out, _ = send("--help")
    check(rc == 0 and "ANNOUNCER_PIN" in out and "--pin-stdin" in out, out)
    rc, out, _ = send("--version")
    check(rc == 0 and out == f"announce-send {os.environ['ANNOUNCER_VERSION']}\n", out)


@case
def line_breaks_never_split_the_command():
    """A line break inside a message argument starts a new message line; it never ends the command
    line early, whatever its kind (CR LF, LF or a lone CR)."""
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), "a\r\nannounce(0,10,[x])", "b\nc\rd",
                          pin="1")
        check(rc == 0, out)
        check(received(service, 2) == ["1", f"announce(0,10,[a{SEP}announce(0,10,[x]){SEP}b{SEP}c{SEP}d])"],
              service.text())
        time.sleep(0.3)
        check(len(service.lines()) == 2, f"one command line only: {service.text()}")
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), stdin=b"one\rtwo\r\n")
        check(rc == 0 and received(service, 2)[1] == f"announce(0,10,[one{SEP}two])", service.text())


@case
def values_that_would_split_the_command_are_refused():
    """A PIN or duration with a line break or NUL, or a message with a NUL, is a usage error that
    names where it came from and sends nothing (the watched port stays silent)."""
    with Service(port=0) as service:
        port = str(service.port)
        cases = [(["--duration", "10\r\nannounce(1,10,[x])", "m"], {}, b"", "--duration holds a line break"),
                 (["--duration", "1\n", "m"], {}, b"", "--duration holds a line break"),
                 (["m"], {"pin": "12\nannounce(0,10,[x])"}, b"", "ANNOUNCER_PIN holds a line break"),
                 (["m"], {"pin": "12\r"}, b"", "ANNOUNCER_PIN holds a line break"),
                 ([], {}, b"a\0b\n", "standard input holds a NUL character"),
                 (["--pin-stdin", "m"], {}, b"12\x0034\n", "standard input holds a NUL character"),
                 (["--pin-stdin", "m"], {}, b"12\nnot a message line\n\0\n", "standard input holds a NUL character")]
        for args, extra, stdin, said in cases:
            rc, out, err = send("--host", "127.0.0.1", "--port", port, *args, stdin=stdin, **extra)
            check(rc == 2 and said in err and out == "", (args, extra, stdin, rc, out, err))
        time.sleep(0.3)
        check("connected" not in service.text(), f"a usage error sends nothing: {service.text()}")


@case
def unicode_line_breaks_are_line_breaks():
    """U+2028, U+2029 and U+0085 end a message line as CR and LF do, in an argument and on standard
    input; in the duration or the PIN they are refused as line breaks."""
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), "a\u2028b\u2029c\u0085d", pin="1")
        check(rc == 0 and received(service, 2)[1] == f"announce(0,10,[a{SEP}b{SEP}c{SEP}d])", (out, service.text()))
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), stdin="one\u2028two\u0085".encode(), pin="1")
        check(rc == 0 and received(service, 2)[1] == f"announce(0,10,[one{SEP}two])", (out, service.text()))
    for args, pin, said in ((["--duration", "12\u2028", "m"], "1", "--duration holds a line break"),
                            (["m"], "1\u2029", "ANNOUNCER_PIN holds a line break")):
        rc, out, err = send("--host", "127.0.0.1", "--port", "1", *args, pin=pin)
        check(rc == 2 and said in err and out == "", (args, rc, out, err))


@case
def text_goes_out_exactly_or_not_at_all():
    """Both editions send the same bytes for the same text: composed (an e and a combining accent is
    é), in Windows-1252, whether from an argument or from standard input with or without a byte order
    mark. A character with no exact byte there (an emoji, Ł, a look-alike) is a usage error naming it,
    and nothing is sent; so is a control character in the duration."""
    sent = [(["Caf\u00e9 5 \u20ac"], b"", "Caf\u00e9 5 \u20ac"),
            (["e\u0301t\u00e9"], b"", "\u00e9t\u00e9"),
            ([], "Caf\u00e9\n".encode(), "Caf\u00e9"),
            ([], b"\xef\xbb\xbfDoors open\r\n", "Doors open")]
    for args, stdin, shown in sent:
        with Service(port=0) as service:
            rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), *args, stdin=stdin, pin="1")
            check(rc == 0 and received(service, 2)[1] == f"announce(0,10,[{shown}])", (args, stdin, rc, out, err, service.text()))
    refused = [(["A\U0001F600B"], b"", "a message line holds a character the service cannot take: '\U0001F600' (U+1F600)"),
               (["\u0141\u00f3d\u017a"], b"",
                "a message line holds characters the service cannot take: '\u0141' (U+0141), '\u017a' (U+017A)"),
               ([], "ok\nA\U0001F600B\n".encode(), "standard input holds a character the service cannot take: '\U0001F600'"),
               (["--duration", "1\v2", "m"], b"", "--duration holds a control character (U+000B)"),
               (["--duration", "1\u00852", "m"], b"", "--duration holds a line break")]
    with Service(port=0) as service:
        for args, stdin, said in refused:
            rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), *args, stdin=stdin, pin="1")
            check(rc == 2 and said in err and out == "", (args, stdin, rc, out, err))
        time.sleep(0.3)
        check("connected" not in service.text(), f"nothing was sent: {service.text()}")


@case
def windows_code_pages():
    """Windows sends the text in its ANSI code page where that is a single-byte one (Polish: 1250), and
    in Windows-1252, as the Linux edition does, where it is UTF-8 (a locale without an ANSI code page)
    or a double-byte one (Japanese: 932): there 0xAC, the row separator, would stand inside characters.
    (The service's lines are shown as Windows-1252.)"""
    if not WINE:
        return "Windows' code pages"
    for language, text, shown in (("pl_PL.UTF-8", "\u0141\u00f3d\u017a", "\u00a3\u00f3d\u0178"),
                                  ("ja_JP.UTF-8", "\u00e9\u00acx", "\u00e9\u00acx"),
                                  ("hi_IN.UTF-8", "\u00e9\u00acx\u00ec", "\u00e9\u00acx\u00ec")):
        before = {name: os.environ.get(name) for name in ("LANG", "LC_ALL")}
        os.environ["LANG"] = os.environ["LC_ALL"] = language
        try:
            with Service(port=0) as service:
                rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), text, pin="1")
                check(rc == 0 and received(service, 2)[1] == f"announce(0,10,[{shown}])", (language, rc, out, err, service.text()))
            # A character that only the double-byte code page has is refused, as on Linux.
            rc, out, err = send("--host", "127.0.0.1", "--port", "9", "\u3013", pin="1")
            check(rc == 2 and "(U+3013)" in err, (language, rc, out, err))
        finally:
            for name, value in before.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value


@case
def a_dll_planted_beside_it_is_never_loaded():
    """A DLL put beside the sender under a system DLL's name (normaliz.dll, which it loads to compose
    text) is never loaded: system DLLs come from the system folder only. (Wine is told to prefer a
    native normaliz.dll, as Windows, which has no built-in one, would search for it.)"""
    if not WINE:
        return "Windows' DLL search"
    import shutil
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(SENDER, os.path.join(folder, "announce-send.exe"))
        shutil.copy(os.path.join(os.path.dirname(os.path.dirname(SENDER)), "tests", "planted.dll"),
                    os.path.join(folder, "normaliz.dll"))
        env = dict(os.environ, ANNOUNCER_PIN="1", WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", "") + ";normaliz=n,b")
        with Service(port=0) as service:
            done = subprocess.run(["wine", os.path.join(folder, "announce-send.exe"), "--host", "127.0.0.1", "--port",
                                   str(service.port), "Cafe\u0301"], cwd=folder, env=env, capture_output=True, timeout=90)
            check(done.returncode == 0, done)
            check(received(service, 2)[1] == "announce(0,10,[Caf\u00e9])", service.text())
        check(not os.path.exists(os.path.join(folder, "planted-dll-loaded")), "the planted DLL was loaded")


@case
def standard_input_that_cannot_be_read_sends_nothing():
    """Standard input closed, or a folder, with no message arguments: a usage error, never an empty
    announcement."""
    with Service(port=0) as service:
        for what, options in (("closed", {"stdin_closed": True}), ("a folder", {"stdin": "/"})):
            rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), pin="1", **options)
            check(rc == 2 and "standard input" in err and out == "", (what, rc, out, err))
        # (Under Wine a closed one reaches the program as a handle that fails to read.)
        rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), "--pin-stdin", "m", stdin_closed=True)
        check(rc == 2 and ("standard input is closed" in err or WINE and "cannot read standard input" in err), (rc, out, err))
        time.sleep(0.3)
        check("connected" not in service.text(), f"nothing was sent: {service.text()}")


@case
def hostile_utf8_is_refused():
    """Bytes that are not strictly UTF-8 (overlong forms of CR, LF and NUL, surrogates, values past
    U+10FFFF, cut-off sequences) and characters Windows-1252 lacks (U+0080-U+009F among them) are
    refused wherever they come from, before anything is sent: none may turn into a byte that ends or
    splits the command. (Under Wine, arguments and the environment reach the program as Unicode, where
    bytes that are not UTF-8 arrive as U+FFFD, which no code page holds.)"""
    hostile = {"overlong CR": b"\xc0\x8d", "overlong LF": b"\xc0\x8a", "overlong NUL": b"\xc0\x80",
               "three-byte overlong LF": b"\xe0\x80\x8a",
               "three-byte overlong \u00a9": b"\xe0\x82\xa9", "surrogate": b"\xed\xa0\x80",
               "past U+10FFFF": b"\xf4\x90\x80\x80", "cut off": b"\xe2\x82", "lone continuation": b"\x8a",
               "U+0080": b"\xc2\x80"}
    reasons = ("not UTF-8", "cannot take", "control character", "line break")
    with Service(port=0) as service:
        port = str(service.port).encode()
        for name, bad in hostile.items():
            value = b"10" + bad + b"announce(1,99,[injected])"
            for place, args, pin, stdin in (
                    ("--duration", [b"--duration", value, b"m"], None, b""),
                    ("ANNOUNCER_PIN", [b"m"], value, b""),
                    ("--pin-stdin", [b"--pin-stdin", b"m"], None, value + b"\n"),
                    ("a message argument", [value], None, b""),
                    ("standard input", [], None, b"ok\n" + value + b"\n")):
                rc, out, err = send(b"--host", b"127.0.0.1", b"--port", port, *args, stdin=stdin, pin=pin)
                check(rc == 2 and any(r in err for r in reasons) and out == "", (name, place, rc, out, err))
        time.sleep(0.3)
        check("connected" not in service.text(), f"nothing was sent: {service.text()}")


@case
def service_closing_mid_message_does_not_end_the_sender():
    """A service that goes away while a long message is still going out fails that host alone: the
    next host is still tried, and the sender ends with its own exit status, not killed by SIGPIPE."""
    message = "x" * (8 << 20)
    with ClosingService(port=0, address="127.0.0.2") as closing, \
            ClosingService(port=closing.port, limit=None, address="127.0.0.1") as reading:
        rc, out, err = send("--host", "127.0.0.2", "--host", "127.0.0.1", "--port", str(closing.port), pin="1",
                            stdin=message.encode())
        check(rc == 1, (rc, out[:200], err))
        first, second = out.splitlines()
        check(first.startswith("127.0.0.2: Socket Error # ") and second == "127.0.0.1: sent", out[:200])
        wait_until(lambda: reading.received, 10, "the second host's connection to end")
        check(reading.received == [len("1\r\nannounce(0,10,[])\r\n") + len(message)], reading.received)


class StalledService:
    """A service on `address` (any free port) that accepts and reads nothing; it notes how each
    connection ended: "reset", or "closed" (an orderly close, after the data it never read)."""

    def __init__(self, address="127.0.0.1", port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.listener.bind((address, port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.ended = None
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        connection = None
        while not self.stopping and connection is None:
            if select.select([self.listener], [], [], 0.1)[0]:
                connection, _ = self.listener.accept()
        while not self.stopping and connection is not None:
            time.sleep(0.1)
            # The end shows through the socket's state: a reset as an error; an orderly close only after
            # everything before it, which this service never reads.
            error = connection.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
            if error:
                self.ended = "reset"
                break
            try:
                peek = connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)
            except BlockingIOError:
                continue
            except ConnectionResetError:
                self.ended = "reset"
                break
            if peek == b"":
                self.ended = "closed"
                break

    def stop(self):
        self.stopping = True
        self.thread.join(10)
        self.listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


@contextlib.contextmanager
def venue(working, silent, held=None):
    """Services on loopback addresses of this namespace, all on one port: `working` ones that read
    each connection to its end (127.0.1.x; answering no connect until the event `held` is set),
    `silent` ones that never answer a connect (127.0.2.x)."""
    with contextlib.ExitStack() as stack:
        first = stack.enter_context(ClosingService(port=0, limit=None, address="127.0.1.1", held=held))
        services = [first] + [stack.enter_context(ClosingService(port=first.port, limit=None, address=f"127.0.1.{i}",
                                                                 held=held)) for i in range(2, working + 1)]
        for i in range(1, silent + 1):
            stack.enter_context(SilentHost(port=first.port, address=f"127.0.2.{i}"))
        yield first.port, services


@case
def a_whole_venue_at_once():
    """Many services at once, fewer jobs than hosts: each working service gets the exact bytes once, a
    host named twice is sent to and reported once where it first stands, the silent ones are given up
    together (the run takes about one limit, not their sum), the lines come in the order given."""
    with venue(8, 3) as (port, services), tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as listing:
        listing.write("# the stage\n127.0.1.1\n  127.0.2.1  \n\n127.0.1.2\n127.0.1.3\n# the bars\n127.0.2.2\n127.0.1.3\n"
                      "127.0.1.4\n127.0.1.5\n127.0.2.3\n127.0.1.6\n127.0.1.7\n")
        listing.close()
        started = time.monotonic()
        rc, out, err = send("--hosts-file", listing.name, "--host", "127.0.1.8", "--host", "127.0.1.1", "--jobs", "4",
                            "--port", str(port), "Doors open", pin="1")
        took = time.monotonic() - started
        os.unlink(listing.name)
    timed_out = "Socket Error # 10060 Connection timed out."
    order = ["127.0.1.1", "127.0.2.1", "127.0.1.2", "127.0.1.3", "127.0.2.2", "127.0.1.4", "127.0.1.5", "127.0.2.3",
             "127.0.1.6", "127.0.1.7", "127.0.1.8"]
    expected = [f"{h}: {timed_out if h.startswith('127.0.2.') else 'sent'}" for h in order]
    check(rc == 1 and out.splitlines() == expected, (rc, out))
    check(err.strip() == "8 of 11 services took the announcement.", err)
    check(all(s.data == [b"1\r\nannounce(0,10,[Doors open])\r\n"] for s in services), [s.data for s in services])
    check(took < 60, f"{took:.0f} s: not at once (the silent hosts' limits add up to 90 s)")


@case
def hosts_file_from_windows_tools():
    """A hosts file written on Windows ends its lines in CR LF: every host is reached, none named with a
    CR at its end."""
    with venue(3, 0) as (port, services), tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as listing:
        listing.write(b"# the stage\r\n127.0.1.1\r\n127.0.1.2\r\n\r\n127.0.1.3\r\n")
        listing.close()
        rc, out, err = send("--hosts-file", listing.name, "--port", str(port), "x", pin="1")
        os.unlink(listing.name)
    check(rc == 0 and out.splitlines() == [f"127.0.1.{i}: sent" for i in (1, 2, 3)], (rc, out, err))
    check(all(s.data == [b"1\r\nannounce(0,10,[x])\r\n"] for s in services), [s.data for s in services])


@case
def closed_standard_output_never_reaches_a_service():
    """Run with standard output closed (a wrapper's `>&-`): a connection must never take its place, so
    every service gets exactly the PIN line and the command, and nothing of the result lines."""
    if WINE:
        return "descriptor numbers are POSIX's"
    with venue(20, 0) as (port, services):
        rc, _, err = send(*[a for i in range(1, 21) for a in ("--host", f"127.0.1.{i}")], "--port", str(port), "x",
                          pin="1", stdout_closed=True)
    check(rc == 0, (rc, err))
    check(all(s.data == [b"1\r\nannounce(0,10,[x])\r\n"] for s in services), [s.data for s in services])


@case
def refusing_services_are_not_sent():
    """A service that resets right after accepting, or reads only the PIN line and closes (as after a
    wrong PIN), did not take the announcement: its line says so, and the exit status is 1."""
    with RefusingService("reset at accept", port=0, address="127.0.1.1") as reset, \
            RefusingService("close after the PIN line", port=reset.port, address="127.0.1.2") as closing, \
            ClosingService(port=reset.port, limit=None, address="127.0.1.3") as reading:
        rc, out, err = send("--host", "127.0.1.1", "--host", "127.0.1.2", "--host", "127.0.1.3", "--port",
                            str(reset.port), "x", pin="1")
    lines = out.splitlines()
    check(rc == 1 and len(lines) == 3 and lines[2] == "127.0.1.3: sent", (rc, out, err))
    check(all(line.split(": ", 1)[1] != "sent" for line in lines[:2]), out)
    check(err.strip() == "1 of 3 services took the announcement.", err)


@case
def interrupted_venue_reports_and_resets():
    """Ctrl+C in the middle of a venue: the sender stops within a second, prints a line for every host
    (the done ones as they went, the rest "cancelled") and the summary, exits 1, and a service still
    receiving a long command gets a reset, never a half command that looks ended."""
    if WINE:
        return "SIGINT and SIGTERM are POSIX's"
    # Ctrl+C, and SIGTERM as a service manager or `timeout` sends it.
    for number in (signal.SIGINT, signal.SIGTERM):
        with StalledService(address="127.0.1.1") as stalled, ClosingService(port=stalled.port, limit=None,
                                                                            address="127.0.1.2") as reading:
            rc, out, err = send("--host", "127.0.1.2", "--host", "127.0.1.1", "--port", str(stalled.port), pin="1",
                                stdin=b"x" * (8 << 20), interrupt_after=5, signal_number=number)
            took = send.ended_at - send.interrupted_at
            wait_until(lambda: stalled.ended is not None, 10, "the stalled service to see the end")
        check(rc == 1, (number, rc, out[:300], err))
        check(out.splitlines() == ["127.0.1.2: sent", "127.0.1.1: cancelled"], (number, out[:300]))
        check("1 of 2 services took the announcement." in err, (number, err))
        check(took < 10, f"{took:.1f} s from the signal to the end")
        check(stalled.ended == "reset", f"the stalled service saw a {stalled.ended}")


class TakingService:
    """A service on 127.0.0.1 that reads each connection's lines and keeps it open; `arrived` is set the
    moment it has a connection's second line, and `arrived_at` says when. Given `end_after` (seconds)
    it ends the connection that long after the lines instead, as a sign that refuses them does ("close"
    in order, or "reset" with `ending`); `ended_at` says when."""

    def __init__(self, end_after=None, ending="close"):
        self.end_after, self.ending, self.ended_at = end_after, ending, None
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.arrived = threading.Event()
        self.arrived_at = None
        self.kept = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        self.kept.append(connection)
        data = b""
        while data.count(b"\r\n") < 2:
            chunk = connection.recv(4096)
            if not chunk:
                return
            data += chunk
        self.arrived_at = time.monotonic()
        self.arrived.set()
        if self.end_after is not None:
            time.sleep(self.end_after)
            if self.ending == "reset":
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()
            self.ended_at = time.monotonic()

    def close(self):
        for c in self.kept + [self.listener]:
            c.close()


@case
def stopped_during_the_watch_is_sent_but_not_confirmed():
    """A run stopped while a host is being watched (its lines went out, its 300 ms not over): that host
    got the whole announcement, and is reported so, never "sent" and never "cancelled" (its sign may
    show it); the summary counts it apart, and the connection ends in order. The signal goes the
    moment the service has the lines; a run in which it came later than 250 ms after them proves
    nothing (the watch may have ended) and is tried again."""
    if WINE:
        return "SIGINT and SIGTERM are POSIX's"
    for number in (signal.SIGINT, signal.SIGTERM):
        conclusive = False
        for attempt in range(5):
            service = TakingService()
            env = dict(os.environ, ANNOUNCER_PIN="1")
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                as_json = ["--json"] if number == signal.SIGTERM else []
                process = subprocess.Popen([SENDER, "--host", "127.0.0.1", "--port", str(service.port), *as_json, "m"],
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
                arrived = service.arrived.wait(20)
                process.send_signal(number)
                signalled = time.monotonic()
                rc = process.wait(30)
                service.close()
                out.seek(0)
                err.seek(0)
                output, errors = out.read().decode(), err.read().decode()
            check(arrived, "the lines never reached the service")
            if signalled - service.arrived_at > 0.25:
                continue
            conclusive = True
            unconfirmed = "sent, not confirmed: stopped during the watch"
            if as_json:
                check(rc == 1 and json.loads(output) == {"host": "127.0.0.1", "sent": False, "status": "unconfirmed",
                                                         "error": unconfirmed}, (number, rc, output, errors))
            else:
                check(rc == 1 and output == f"127.0.0.1: {unconfirmed}\n", (number, rc, output, errors))
            check("0 of 1 services took the announcement; 1 more got it, not confirmed (the run was stopped)." in errors,
                  errors)
            break
        check(conclusive, "no run signalled within 250 ms of the lines' arrival")


@case
def host_ending_the_connection_in_its_watch_refused_it():
    """A host that ends the connection within the 300 ms after the lines (a close, or a reset) refused
    them: reported so, never "sent", and the run fails. A run in which the service ended it later than
    250 ms after the lines proves nothing (a busy machine) and is tried again."""
    for ending in ("close", "reset"):
        conclusive = False
        for attempt in range(5):
            service = TakingService(end_after=0.1, ending=ending)
            try:
                rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), "m", pin="1")
            finally:
                service.close()
            check(service.arrived_at is not None, "the lines never reached the service")
            if service.ended_at is None or service.ended_at - service.arrived_at > 0.25:
                continue
            conclusive = True
            check(rc == 1 and out.startswith("127.0.0.1: ") and ": sent" not in out, (ending, rc, out, err))
            check("0 of 1 services took the announcement." in err, err)
            break
        check(conclusive, f"{ending}: no run in which the service ended the connection within 250 ms")


@case
def one_job_watches_many_at_once():
    """With --jobs 1 a worker is free as soon as a host's lines are out: forty services take about one
    watch of 300 ms after the last send, far from forty one after another (12 s)."""
    with venue(40, 0) as (port, services):
        started = time.monotonic()
        rc, out, err = send(*[a for i in range(1, 41) for a in ("--host", f"127.0.1.{i}")], "--jobs", "1",
                            "--port", str(port), "m", pin="1")
        took = time.monotonic() - started
    check(rc == 0 and out.count(": sent") == 40, (rc, out, err))
    check(took < 6, f"{took:.1f} s for forty services with one job")


@case
def options_are_options_and_output_must_arrive():
    """--help and --version are options, not values: "--duration --help" sends the duration "--help".
    Help or version text that cannot be written (a full device) is no success."""
    with Service(port=0) as service:
        rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), "--duration", "--help", "m", pin="1")
        check(rc == 0 and received(service, 2)[1] == "announce(0,--help,[m])", (rc, out, err, service.text()))
    for option in ("--help", "--version"):
        rc, out, err = send(option, stdout_full=True)
        check(rc == 1 and "cannot write" in err, (option, rc, err))


@case
def interrupted_while_reading_input():
    """Ctrl+C while a long message is still coming on standard input: nothing is sent, every host is
    reported cancelled, the summary is written, and the exit status is 1 (not the signal's)."""
    if WINE:
        return "SIGINT is POSIX's"
    with Service(port=0) as service:
        env = dict(os.environ, ANNOUNCER_PIN="1")
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen([SENDER, "--host", "127.0.0.1", "--host", "localhost", "--port", str(service.port)],
                                       stdin=subprocess.PIPE, stdout=out, stderr=err, env=env)
            process.stdin.write(b"x" * (1 << 20))
            process.stdin.flush()
            time.sleep(0.5)  # the rest of the message is slow to come
            process.send_signal(signal.SIGINT)
            try:
                rc = process.wait(20)
            finally:
                process.kill()
                process.stdin.close()
            out.seek(0)
            err.seek(0)
            output, errors = out.read().decode(), err.read().decode()
        check(rc == 1 and output == "127.0.0.1: cancelled\nlocalhost: cancelled\n", (rc, output, errors))
        check("0 of 2 services took the announcement." in errors, errors)
        time.sleep(0.3)
        check("connected" not in service.text(), f"nothing was sent: {service.text()}")


@case
def names_as_the_name_system_knows_them():
    """A host named with a final dot is the name without it, for the lookup too: a hosts file that names
    SIGN05. before sign05 reaches the sign, once. Letter case counts for A-Z only, as the name system
    counts it: été and ÉTÉ are two names. What follows a tab on a line (a spreadsheet's next column) is
    no part of the name. A name with a silent IPv6 address and a working IPv4 one reaches the IPv4 one
    well within the limit."""
    if WINE:
        return "the hosts file is the system's, set up in a mount namespace of the native run's own"
    subprocess.run(["ip", "-6", "addr", "add", "2001:db8:5::1/128", "dev", "lo"], capture_output=True)
    with tempfile.TemporaryDirectory() as scratch, venue(2, 0) as (port, services):
        hosts, listing = os.path.join(scratch, "hosts"), os.path.join(scratch, "venue.txt")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n127.0.1.1 sign05\n127.0.1.2 dual\n2001:db8:5::1 dual\n")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("SIGN05.\nsign05\n127.0.1.2\tthe foyer, by the bar\n\u00e9t\u00e9\n\u00c9T\u00c9\n")
        namespace = ["unshare", "-m", "sh", "-c", f'mount --bind {hosts} /etc/hosts && exec "$@"', "ns"]
        rc, out, err = send("--hosts-file", listing, "--port", str(port), "m", pin="1", prefix=namespace)
        lines = out.splitlines()
        check([l.split(":")[0] for l in lines] == ["SIGN05.", "127.0.1.2", "\u00e9t\u00e9", "\u00c9T\u00c9"], lines)
        check(lines[0] == "SIGN05.: sent" and lines[1] == "127.0.1.2: sent", lines)
        with SilentHost(port=port, address="2001:db8:5::1"):
            started = time.monotonic()
            rc, out, err = send("--host", "dual", "--port", str(port), "m", pin="1", prefix=namespace)
            took = time.monotonic() - started
        check(out == "dual: sent\n", (rc, out, err))
        check(took < 10, f"{took:.1f} s: the silent IPv6 address held the host")


@case
def hosts_files_from_windows_tools_and_duplicates():
    """A UTF-8 byte order mark is skipped; UTF-16 is refused before anything is sent (read as bytes, it
    would name hosts with NUL bytes in them); a host named in another letter case or with a final dot
    is the same host, sent to once."""
    with Service(port=0) as service:
        port = str(service.port)
        cases = [(b"\xef\xbb\xbf127.0.0.1\r\n", 0, ["127.0.0.1: sent"]),
                 ("127.0.0.1\r\n".encode("utf-16"), 2, []),
                 ("127.0.0.1\r\n".encode("utf-16-le"), 2, []),
                 (b"LOCALHOST\nlocalhost\nlocalhost.\nLocalHost.\n", 0, ["LOCALHOST: sent"])]
        for number, (content, status, lines) in enumerate(cases):
            with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as listing:
                listing.write(content)
            rc, out, err = send("--hosts-file", listing.name, "--port", port, "x", pin="1")
            os.unlink(listing.name)
            check(rc == status and out.splitlines() == lines, (number, rc, out, err))
            if status == 2:
                check("UTF-16" in err or "control byte" in err, (number, err))
        time.sleep(0.3)
        check(service.text().count("connected from") == 2, f"one connection per file that names a host: {service.text()}")


@case
def silent_name_servers_cost_each_host_its_own_limit():
    """The name servers do not answer: names that need them wait, each its own 30 s; names in the hosts
    file still go out, also after twenty lookups were given up on (each worker takes a hosts-file name
    once its silent one is given up)."""
    if WINE:
        return "the name servers are the system's, set up in a mount namespace of the native run's own"
    with tempfile.TemporaryDirectory() as scratch:
        resolv, hosts = os.path.join(scratch, "resolv.conf"), os.path.join(scratch, "hosts")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:4\n")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n" + "".join(f"127.0.1.{i} sign{i}.hosts.example\n" for i in range(1, 11)))
        namespace = ["unshare", "-m", "sh", "-c",
                     f'mount --bind {resolv} /etc/resolv.conf && mount --bind {hosts} /etc/hosts && exec "$@"', "ns"]
        with venue(10, 0) as (port, services), Resolver(path=resolv) as resolver:
            names = [f"sign{i}.dns.example" for i in range(1, 21)] + [f"sign{i}.hosts.example" for i in range(1, 11)]
            started = time.monotonic()
            rc, out, err = send(*[a for n in names for a in ("--host", n)], "--port", str(port), "--jobs", "20", "x",
                                pin="1", prefix=namespace)
            took = time.monotonic() - started
        lines = out.splitlines()
        check(rc == 1 and lines[20:] == [f"{n}: sent" for n in names[20:]], (rc, out, err))
        check(all(line.endswith("Connection timed out.") for line in lines[:20]), out)
        check(all(s.data == [b"1\r\nannounce(0,10,[x])\r\n"] for s in services), [s.data for s in services])
        check(resolver.queries >= 1, "the names went to the silent name server")
        check(took < 60, f"{took:.0f} s: the names' limits added up")


def address_space(kib):
    """A command prefix that limits the sender's address space to `kib` KiB."""
    return ["sh", "-c", f'ulimit -v {kib} && exec "$@"', "limited"]


def least_address_space(step):
    """The least address space (KiB, in steps of `step` from 8 MiB) the sender runs in at all."""
    least = next((kib for kib in range(8192, 65536, step)
                  if subprocess.run([*address_space(kib), SENDER, "--version"], capture_output=True,
                                    timeout=30).returncode == 0), None)
    check(least is not None, "the sender never ran under an address-space limit")
    return least


@case
def threads_that_cannot_be_started_leave_fewer_workers():
    """Where the system gives fewer threads than asked for (a low address-space limit), the sender goes
    on with fewer: every host is still sent to, once, and nothing aborts."""
    if WINE:
        return "the address-space limit is POSIX's"
    # The least address space the sender runs in at all, and a few MiB more: room for a few workers'
    # stacks, not for forty.
    least = least_address_space(1024)
    with venue(40, 0) as (port, services):
        rc, out, err = send(*[a for i in range(1, 41) for a in ("--host", f"127.0.1.{i}")], "--port", str(port), "x",
                            pin="1", prefix=address_space(least + 6144))
    check(rc == 0 and out.count(": sent") == 40, (rc, out[-300:], err))
    check(all(s.data == [b"1\r\nannounce(0,10,[x])\r\n"] for s in services), [len(s.data) for s in services])


@case
def no_thread_at_all_is_a_usage_error():
    """Where the system gives no thread at all (an address-space limit just above what the sender needs
    to run), it says it cannot start its workers and exits 2, having sent nothing; at no limit does it
    abort. The limits are tried upwards from the least one it runs in, 128 KiB at a time."""
    if WINE:
        return "the address-space limit is POSIX's"
    least = least_address_space(256)
    refused = []
    with ClosingService(port=0, limit=None) as service:
        for kib in range(least, least + 4096, 128):
            before = len(service.received)
            rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), "x", pin="1",
                                prefix=address_space(kib))
            check(rc in (0, 1, 2), (kib, rc, err))  # never ended by a signal
            if "cannot start the workers" in err:
                check(rc == 2, (kib, rc, err))
                time.sleep(0.1)
                check(len(service.received) == before, (kib, "sent though it said it could not"))
                refused.append(kib)
    check(refused, f"no limit from {least} KiB up left the sender without a thread")


@case
def ipv6_addresses():
    """IPv6 addresses, bare or in brackets, reach a service on them; the same address given both ways is
    one host."""
    with ClosingService(port=0, limit=None, address="::1") as service:
        rc, out, err = send("--host", "::1", "--host", "[::1]", "--port", str(service.port), "x", pin="1")
        wait_until(lambda: service.received, 10, "the connection to end")
    check(rc == 0 and out.splitlines() == ["::1: sent"], (rc, out, err))
    check(service.data[0] == b"1\r\nannounce(0,10,[x])\r\n", service.data)


@case
def results_as_json():
    """--json: one object a line, escaped; an error on one host does not stop the others."""
    with venue(2, 0) as (port, services):
        rc, out, _ = send("--host", "127.0.1.1", "--host", 'no"such\\host.invalid', "--host", "127.0.1.2", "--json",
                          "--port", str(port), "x", pin="1")
    lines = [json.loads(line) for line in out.splitlines()]
    check(rc == 1 and [l["host"] for l in lines] == ["127.0.1.1", 'no"such\\host.invalid', "127.0.1.2"], out)
    check(lines[0] == {"host": "127.0.1.1", "sent": True} and lines[2]["sent"] is True, out)
    check(lines[1]["sent"] is False and lines[1]["error"].startswith("Socket Error # 110"), out)


@case
def few_open_files_still_reach_every_host():
    """With a low open-file limit fewer connections go at once, and no host fails for it (the services
    answer late, so that every connect would otherwise be open at the same time)."""
    if WINE:
        return "the open-file limit is POSIX's"
    held = threading.Event()
    with venue(30, 0, held) as (port, services):
        threading.Timer(3, held.set).start()  # by then every allowed connect is under way
        rc, out, err = send("--host", *[a for i in range(1, 31) for a in ("--host", f"127.0.1.{i}")][1:],
                            "--port", str(port), "x", pin="1", open_files=16)
    check(rc == 0 and out.count(": sent") == 30, (rc, out, err))
    check(all(len(s.data) == 1 for s in services), [len(s.data) for s in services])


@case
def hosts_files_that_name_nothing_are_usage_errors():
    with Service(port=0) as service, tempfile.NamedTemporaryFile("w", delete=False) as empty:
        empty.write("# nothing here yet\n\n   \n")
        empty.close()
        for args, said in (([empty.name], "names no host"), (["/no/such/file"], "cannot read the hosts file")):
            rc, out, err = send("--hosts-file", *args, "--host", "127.0.0.1", "--port", str(service.port), "x")
            check(rc == 2 and said in err and out == "", (args, rc, out, err))
        os.unlink(empty.name)
        time.sleep(0.3)
        check("connected" not in service.text(), "a usage error sends nothing")


@case
def pin_from_standard_input_message_from_arguments():
    """--pin-stdin with message arguments: the PIN is standard input's first line, the message the
    arguments; the rest of standard input is not read as message lines."""
    with Service(port=0) as service:
        rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), "--pin-stdin", "from", "arguments",
                          stdin=b"7531\nnot a message line\n", pin="not this one")
        check(rc == 0 and out == "127.0.0.1: sent\n", (rc, out))
        check(received(service, 2) == ["7531", f"announce(0,10,[from{SEP}arguments])"], service.text())


SETTINGS_KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


def forget_saved_settings():
    """The window's saved settings gone: a PIN a window test saved would be sent where these cases
    expect none."""
    if WINE:
        subprocess.run(["wine", "reg", "delete", SETTINGS_KEY, "/f"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    elif os.environ.get("XDG_CONFIG_HOME"):
        path = os.path.join(os.environ["XDG_CONFIG_HOME"], "quorvel", "HalvaneAnnouncer", "settings")
        if os.path.exists(path):
            os.unlink(path)


@case
def saved_pin():
    """Without ANNOUNCER_PIN or --pin-stdin, the sender takes the PIN the window saved for this user:
    on Windows from the registry, on Linux from the keyring that the settings file points to."""
    if WINE:
        subprocess.run(["wine", "reg", "add", SETTINGS_KEY, "/v", "PIN", "/t", "REG_SZ", "/d", "2468", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    else:
        stored = subprocess.run(["secret-tool", "store", "--label=PIN", "xdg:schema", "net.quorvel.HalvaneAnnouncer",
                                 "item", "PIN"], input=b"2468",
                                capture_output=True, timeout=30)
        if stored.returncode != 0:
            return "no keyring in this session (tests/e2e/linux-session.sh gives one)"
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "quorvel", "HalvaneAnnouncer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings"), "w") as f:
            f.write("PIN=binary:" + b"secret-service:PIN".hex() + "\n")
    try:
        with Service(port=0) as service:
            rc, out, _ = send("--host", "127.0.0.1", "--port", str(service.port), "x")
            check(rc == 0 and received(service, 1)[0] == "2468", (out, service.text()))
    finally:
        forget_saved_settings()


@case
def saved_pin_that_cannot_be_read():
    """A PIN the window saved that the sender cannot read (protected data it cannot open on Windows; on
    Linux a settings file that points to a keyring that is not there) is a usage error: the sender sends
    nothing, rather than an empty PIN line in its place."""
    prefix = ()
    if WINE:
        subprocess.run(["wine", "reg", "add", SETTINGS_KEY, "/v", "PIN", "/t", "REG_BINARY", "/d", "0011223344", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    else:
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "quorvel", "HalvaneAnnouncer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings"), "w") as f:
            f.write("PIN=binary:" + b"secret-service:PIN".hex() + "\n")
        prefix = ("env", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus")  # no keyring to ask
    try:
        with Service(port=0) as service:
            rc, out, err = send("--host", "127.0.0.1", "--port", str(service.port), "x", prefix=prefix)
            check(rc == 2 and "cannot be read" in err and "ANNOUNCER_PIN" in err, (rc, out, err))
            time.sleep(0.5)
            check("connected from" not in service.text(), service.text())
    finally:
        forget_saved_settings()


def main():
    import traceback
    forget_saved_settings()
    failed = []
    # ANNOUNCER_CASES=a,b runs only those (to try a few against another build); ANNOUNCER_PART=K/N the
    # K-th of N parts, every N-th case from the K-th (so that parts run beside each other).
    only = [c for c in os.environ.get("ANNOUNCER_CASES", "").split(",") if c]
    part, parts = (int(n) for n in os.environ.get("ANNOUNCER_PART", "1/1").split("/"))
    chosen = [c for i, c in enumerate(CASES) if i % parts == part - 1 and (not only or c.__name__ in only)]
    for function in chosen:
        started = time.monotonic()
        try:
            skipped = function()
        except Exception:  # noqa: BLE001  (every case runs; each failure is reported with its trace)
            failed.append(function.__name__)
            print(f"{function.__name__}: FAILED")
            traceback.print_exc(file=sys.stdout)
            forget_saved_settings()
            continue
        took = f"{time.monotonic() - started:.1f} s"
        print(f"{function.__name__}: skipped: {skipped}" if skipped else f"{function.__name__}: ok ({took})")
    if failed:
        print(f"{len(failed)} of {len(chosen)} cases failed: {', '.join(failed)}")
        sys.exit(1)


main()
