"""Drives the real program on Xvfb with real key and mouse events (xdotool), and the test
announcement service on 127.0.0.1 port 23. Every wait is bounded in count and time.

Two editions, chosen by ANNOUNCER_EDITION:
- "windows" (the default): the Windows build under Wine; control states are read with probe.exe.
  Needs WINEPREFIX, ANNOUNCER_EXE and PROBE_EXE.
- "linux": the native Linux build (ANNOUNCER_BIN); control states are read from the accessibility tree
  (AT-SPI), by the names a screen reader gives the controls. Runs inside the private D-Bus session and
  scratch home that linux-session.sh makes, with Debian's python3 (pyatspi).
- "wayland": the same Linux build as a native client of a headless sway (wayland-session.sh): keys
  from the session's virtual keyboard (wayland_keyboard.cpp), windows found, focused and closed
  through sway's IPC (swaymsg), screenshots by grim.
The first two need DISPLAY_FILE (the Xvfb fixture's file); all need LISTEN_EXE.
"""
import json
import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

CAPTION = "Halvane Announcer"
EDITION = os.environ.get("ANNOUNCER_EDITION", "windows")
WAYLAND = EDITION == "wayland"
LINUX = EDITION in ("linux", "wayland")
# Which Wayland compositor: the headless sway of wayland-session.sh, or a desktop's (desktop-session.sh:
# "mutter", "kwin"), where the program's window is found through the accessibility tree, keys come
# through the compositor's own input (mutter's remote desktop, KWin's fake input), and the window is
# closed as a logout closes it.
COMPOSITOR = os.environ.get("COMPOSITOR", "sway") if WAYLAND else None
SWAY = COMPOSITOR == "sway"


def control_ids():
    """The controls' numbers, by name, as the window's design gives them (Windows' control IDs)."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "window", "Resources.h")
    with open(header) as f:
        return {m[1]: int(m[2]) for m in re.finditer(r"#define IDC_(\w+) (\d+)", f.read())}


_ids = control_ids()
HOST, PIN, PULSATING, SCROLLING, DURATION, MESSAGE, SEND, UPDOWN, TOGGLE = (
    _ids[n] for n in ("HOST", "PIN_NUMBER", "PULSATING", "SCROLLING", "DURATION", "MESSAGE", "SEND", "UPDOWN", "SEE_THROUGH"))
SEP = "¬"  # how the test service shows the 0xAC separator
# The names the accessibility tree gives the controls (Linux edition).
NAMES = {HOST: "Host", PIN: "Pin Number", PULSATING: "Pulsating", SCROLLING: "Scrolling", DURATION: "Duration",
         MESSAGE: "Message", SEND: "Send", TOGGLE: "See-through"}


def display():
    with open(os.environ["DISPLAY_FILE"]) as f:
        return f.read().strip()


def env():
    """The environment the edition's programs (and xdotool, import) run in."""
    return EDITION_HERE.env()


def swaymsg(*args):
    r = subprocess.run(["swaymsg", *[str(a) for a in args]], capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise AssertionError(f"swaymsg {args}: {r.stdout}{r.stderr}")
    return r.stdout


def sway_windows():
    """The compositor's windows: each node of sway's tree that shows a client's surface."""
    def walk(node):
        if node.get("pid"):
            yield node
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            yield from walk(child)
    return list(walk(json.loads(swaymsg("-t", "get_tree", "-r"))))


def sway_window(con_id):
    found = [w for w in sway_windows() if str(w["id"]) == str(con_id)]
    assert found, f"window {con_id} is gone"
    return found[0]


class MutterInput:
    """mutter's remote-desktop input on the session bus (a session linked to a screen cast of its
    monitor, over the session's PipeWire): keys by keysym, the pointer by place."""
    KEYSYMS = {"tab": 0xFF09, "return": 0xFF0D, "escape": 0xFF1B, "backspace": 0xFF08, "space": 0x20,
               "left": 0xFF51, "up": 0xFF52, "right": 0xFF53, "down": 0xFF54, "f4": 0xFFC1, "delete": 0xFFFF,
               "shift": 0xFFE1, "ctrl": 0xFFE3, "alt": 0xFFE9}
    _session = None

    @classmethod
    def _call(cls, method, signature=None, *values):
        from gi.repository import GLib
        if cls._session is None:
            from gi.repository import Gio
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

            def proxy(name, path, interface):
                return Gio.DBusProxy.new_sync(bus, 0, None, name, path, interface, None)
            remote = proxy("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop")
            path = remote.call_sync("CreateSession", None, 0, -1, None).unpack()[0]
            session = proxy("org.gnome.Mutter.RemoteDesktop", path, "org.gnome.Mutter.RemoteDesktop.Session")
            cast = proxy("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast")
            options = {"remote-desktop-session-id": GLib.Variant("s", session.get_cached_property("SessionId").unpack())}
            cast_path = cast.call_sync("CreateSession", GLib.Variant("(a{sv})", (options,)), 0, -1, None).unpack()[0]
            cast_session = proxy("org.gnome.Mutter.ScreenCast", cast_path, "org.gnome.Mutter.ScreenCast.Session")
            cls._stream = cast_session.call_sync("RecordMonitor", GLib.Variant("(sa{sv})", ("", {})), 0, -1, None).unpack()[0]
            session.call_sync("Start", None, 0, -1, None)
            cls._session = session
            # The session's very first event is lost: a throw-away one.
            for down in (True, False):
                session.call_sync("NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xFFE1, down)), 0, -1, None)
        if method:
            cls._session.call_sync(method, GLib.Variant(signature, values) if signature else None, 0, -1, None)

    @classmethod
    def ready(cls):
        cls._call(None)

    @classmethod
    def key(cls, sym, down):
        cls._call("NotifyKeyboardKeysym", "(ub)", sym, down)
        time.sleep(0.02)

    @classmethod
    def line(cls, line):
        command, _, rest = line.partition(" ")
        if command == "type":
            for c in rest:
                cls.key(ord(c), True)
                cls.key(ord(c), False)
            return
        *modifiers, name = rest.split("+")
        sym = cls.KEYSYMS.get(name.lower(), ord(name) if len(name) == 1 else None)
        assert sym is not None, f"no keysym for {name}"
        held = [cls.KEYSYMS[m.lower()] for m in modifiers]
        for m in held:
            cls.key(m, True)
        cls.key(sym, True)
        cls.key(sym, False)
        for m in reversed(held):
            cls.key(m, False)


def keyboard(line):
    """Keys from the session's one virtual keyboard (wayland_keyboard.cpp): "key COMBO" or "type TEXT";
    returns once they have reached the compositor."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(60)
        s.connect(os.environ["KEYBOARD_SOCKET"])
        s.sendall(line.encode() + b"\n")
        answer = s.makefile().readline().strip()
    assert answer == "ok", f"{line!r}: {answer}"


def screenshot(x, y, w, h):
    """{(x, y): (r, g, b)} of a rectangle of the screen, relative to its top-left corner."""
    raw = EDITION_HERE.grab(x, y, w, h)
    assert len(raw) == w * h * 3, (len(raw), w, h)
    return {(i % w, i // w): tuple(raw[3 * i:3 * i + 3]) for i in range(w * h)}


def wine(*args, timeout=30, encoding="cp1252"):
    """Runs a Windows program to its end; returns (exit code, output). Output goes through a file:
    the Wine server must never hold a pipe that we wait on."""
    with tempfile.TemporaryFile() as out:
        rc = subprocess.run(["wine", *args], stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            env=env(), timeout=timeout).returncode
        out.seek(0)
        return rc, out.read().decode(encoding, "replace").replace("\r\n", "\n")


def probe(*args):
    """probe.exe's answer; control texts come as UTF-8, as the program holds them. It waits for the
    window's answer, which a window busy taking in a paste of megabytes gives late on a loaded machine."""
    rc, text = wine(os.environ["PROBE_EXE"], *[str(a) for a in args], encoding="utf-8", timeout=120)
    return rc, text


def xdotool(*args, check=True):
    """xdotool's output; on Wayland, where only its "key" and "type" commands have a counterpart, the
    keys go through the session's keyboard."""
    return EDITION_HERE.xdotool([str(a) for a in args], check)


def run_xdotool(args, check=True):
    r = subprocess.run(["xdotool", *args], env=env(), capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise AssertionError(f"xdotool {args}: {r.stderr}")
    return r.stdout.strip()


def _poll(check, timeout):
    """`check()`'s first true value within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def wait_until(condition, timeout=20.0, what="condition"):
    value = _poll(condition, timeout)
    if not value:
        raise AssertionError(f"timed out waiting for {what}")
    return value


def eventually(check, timeout=15.0):
    """Whether `check()` holds within `timeout`: the window's state can trail the events sent to it,
    by seconds on a busy machine."""
    return bool(_poll(check, timeout))


class Fixture:
    """A scenario's stand-in for the world (a service, a host, a name server): stopped at the end of
    its `with`."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def listening(address, port, backlog):
    """A TCP socket listening on `address` (IPv6 too) `port` (0: any free one)."""
    listener = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(backlog)
    return listener


class Served(Fixture):
    """A fixture whose socket (.listener) is served by `_serve` on a thread of its own until stopped;
    `_serve` looks at .stopping at least every tenth of a second."""

    def _serve_in_background(self):
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join(10)
        self.listener.close()


class Service(Fixture):
    """announce-listen on 127.0.0.1:23 (port 0: any free port, then in .port), its output in a file."""

    def __init__(self, port=23):
        self.out = tempfile.NamedTemporaryFile(prefix="listen-", delete=False)
        self.seen = None  # when a scenario last had the lines it waited for
        self.process = subprocess.Popen([os.environ["LISTEN_EXE"], "--address", "127.0.0.1", "--port", str(port)],
                                        stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_until(lambda: "listening on" in self.text(), 5, "the test service")
        self.port = int(self.text().splitlines()[0].rsplit(":", 1)[1])

    def text(self):
        with open(self.out.name, "rb") as f:
            return f.read().decode("utf-8")

    def lines(self):
        """Received lines as (connection number, text), without connect and close notes."""
        result = []
        for line in self.text().splitlines()[1:]:
            number, _, text = line.partition("] ")
            if text.startswith("connected from ") or text == "closed" or text.startswith("reset"):
                continue
            result.append((int(number[1:]), text))
        return result

    # After its last byte the window watches the connection for a moment: a service that ends it then
    # refused the Send. A real service stays; this one stays at least this long after the lines a
    # scenario waited for, however slowly a busy machine runs the window's watch.
    LINGER = 2.0

    def wait_lines(self, count, timeout=20):
        lines = wait_until(lambda: len(self.lines()) >= count and self.lines(), timeout, f"{count} lines")
        self.seen = time.monotonic()
        return lines

    def stop(self):
        if self.seen is not None:
            time.sleep(max(0.0, self.seen + self.LINGER - time.monotonic()))
        self.process.kill()
        self.process.wait(5)
        os.unlink(self.out.name)


class ClosingService(Served):
    """A service on `address`:`port` (port 0: any free one, then in .port) that reads the first `limit`
    bytes of each connection and then closes it, the rest unread: whoever is still sending a long line
    meets a reset (on Linux, SIGPIPE unless asked not to). With no limit it reads each connection to
    its end and keeps the byte counts in .received and the bytes themselves in .data. Given `held` (a
    threading.Event) it answers no connect until that is set (its accept queue is full)."""

    def __init__(self, port=23, limit=0, address="127.0.0.1", held=None):
        self.listener = listening(address, port, 0 if held else 4)
        self.port = self.listener.getsockname()[1]
        self.held = held
        self.fillers = []
        self.filler_names = set()
        while held and len(self.fillers) < 16:
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex((address, self.port))
            self.fillers.append(filler)
            self.filler_names.add(filler.getsockname())
            if not select.select([], [filler], [], 0.3)[1]:
                break
        self.limit = limit
        self.received = []
        self.data = []
        self._serve_in_background()

    def _serve(self):
        if self.held:
            while not self.stopping and not self.held.wait(0.1):
                pass
            for filler in self.fillers:
                filler.close()
        while not self.stopping:
            if not select.select([self.listener], [], [], 0.1)[0]:
                continue
            connection, peer = self.listener.accept()
            if peer in self.filler_names:
                # One of ours, queued or not: a slow machine can take longer than the check above
                # to say so, and which ones got in is only known here.
                connection.close()
                continue
            got = 0
            data = b""
            while (self.limit is None or got < self.limit) and select.select([connection], [], [], 5)[0]:
                chunk = connection.recv(65536 if self.limit is None else min(65536, self.limit - got))
                if not chunk:
                    break
                got += len(chunk)
                if self.limit is None:
                    data += chunk
            if self.limit is not None:
                # As a service that quits does: its end first, then the close, which with data unread
                # resets. A sender still writing then gets EPIPE, the error that raises SIGPIPE.
                connection.shutdown(socket.SHUT_WR)
                time.sleep(0.05)
            connection.close()
            self.data.append(data)
            self.received.append(got)


class RefusingService(Served):
    """A service on 127.0.0.1 `port` that refuses what it is sent, as one does after a wrong PIN: it
    resets each connection at once ("reset at accept"), or after the first line ("reset after the
    PIN line"), or closes it in order after the first line ("close after the PIN line")."""

    def __init__(self, refusal, port=23, address="127.0.0.1"):
        self.refusal = refusal
        self.connections = 0
        self.listener = listening(address, port, 4)
        self.port = self.listener.getsockname()[1]
        self._serve_in_background()

    def _serve(self):
        while not self.stopping:
            if not select.select([self.listener], [], [], 0.05)[0]:
                continue
            connection, _ = self.listener.accept()
            self.connections += 1
            if self.refusal != "reset at accept":
                got = b""
                while b"\r\n" not in got and select.select([connection], [], [], 5)[0]:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    got += chunk
            if self.refusal == "close after the PIN line":
                connection.shutdown(socket.SHUT_WR)
            else:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()


class SilentHost(Fixture):
    """A listener on 127.0.0.1 (or `address`, IPv6 too) `port` whose accept queue is full: a connect
    to it is never answered, as with a sign that is switched off."""

    def __init__(self, port=23, address="127.0.0.1"):
        self.listener = listening(address, port, 0)
        self.fillers = []
        for _ in range(16):
            filler = socket.socket(self.listener.family, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex((address, port))
            self.fillers.append(filler)
            if not select.select([], [filler], [], 0.3)[1]:
                return  # this one was not answered: neither will the program's be
        self.stop()
        raise AssertionError("the accept queue never filled")

    def stop(self):
        for s in self.fillers + [self.listener]:
            s.close()
        self.fillers = []


class Resolver(Served):
    """The name server on 127.0.0.1 port 53 that a scenario run with the tests' resolv.conf asks (see
    tests/CMakeLists.txt): silent, or with `delay` seconds answering A queries with 127.0.0.1, or, `held`,
    answering once the scenario says so (answer()): a wait that ends by order, not by the clock."""

    def __init__(self, delay=None, path="/etc/resolv.conf", held=False):
        with open(path) as f:
            assert "nameserver 127.0.0.1" in f.read(), "not run with the tests' resolv.conf"
        self.delay = delay
        self.held = [] if held else None
        self.answering = False
        self.lock = threading.Lock()
        self.queries = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listener.bind(("127.0.0.1", 53))
        self._serve_in_background()

    def _serve(self):
        while not self.stopping:
            if not select.select([self.listener], [], [], 0.1)[0]:
                continue
            query, peer = self.listener.recvfrom(512)
            self.queries += 1
            with self.lock:
                if self.held is not None:
                    self.held.append((query, peer))
                    continue
            if self.delay is not None:
                threading.Timer(self.delay, self._answer, (query, peer)).start()
            elif self.answering:
                self._answer(query, peer)

    def answer(self):
        """A held resolver answers the queries it has (after the scenario's waiting for one), and every
        later one at once."""
        wait_until(lambda: self.queries > 0, 20, "a query")
        with self.lock:
            waiting, self.held = self.held or [], None
            self.answering = True
        for query, peer in waiting:
            self._answer(query, peer)

    def _answer(self, query, peer):
        end = 12
        while end < len(query) and query[end] != 0:
            end += 1 + query[end]
        end += 5  # the root label, the type and the class
        type_a = query[end - 4:end - 2] == b"\x00\x01"
        reply = query[:2] + b"\x81\x80" + query[4:6] + (b"\x00\x01" if type_a else b"\x00\x00") + b"\x00" * 4
        reply += query[12:end]
        if type_a:
            reply += b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01"
        try:
            self.listener.sendto(reply, peer)
        except OSError:
            pass  # stopped meanwhile


class private_screen:
    """A virtual screen of the scenario's own, which it may take away; meanwhile everything here (the
    program, xdotool) uses it instead of the run's screen."""

    def __enter__(self):
        # The test's namespace has X sockets of its own (private.sh): the server picks a free number there
        # itself and writes no lock file where other tests' servers look. -noreset: the server would
        # otherwise reset when a client leaves, and a program that connects during the reset cannot open
        # the display.
        reader, writer = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-nolock", "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(writer,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader) as numbers:
            ready, _, _ = select.select([numbers], [], [], 10)
            number = numbers.readline().strip() if ready else ""
        if not number.isdigit():
            self.process.kill()
            raise AssertionError("the private screen did not start")
        self.display = f":{number}"
        self.file = tempfile.NamedTemporaryFile("w", prefix="display-", delete=False)
        self.file.write(self.display)
        self.file.close()
        self.run_screen = os.environ["DISPLAY_FILE"]
        os.environ["DISPLAY_FILE"] = self.file.name
        return self

    def kill(self):
        self.process.kill()
        self.process.wait(10)

    def __exit__(self, *exc):
        os.environ["DISPLAY_FILE"] = self.run_screen
        if self.process.poll() is None:
            self.kill()
        os.unlink(self.file.name)


def x11_ping(window, count=1, interval_ms=500, timeout_ms=1000):
    """Asks the window "are you alive" as a window manager does (_NET_WM_PING): the milliseconds each
    answer took, None where none came."""
    r = subprocess.run([os.environ["X11_PING_EXE"], str(window), str(count), str(interval_ms), str(timeout_ms)],
                       env=env(), capture_output=True, text=True, timeout=30 + count * (interval_ms + timeout_ms) / 1000)
    return [None if v == "none" else float(v) for v in r.stdout.split()]


SETTINGS_KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


def settings_file():
    """The Linux edition's settings file in the scratch home."""
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.environ["HOME"], ".config")
    return os.path.join(config, "quorvel", "HalvaneAnnouncer", "settings")


def forget_settings():
    EDITION_HERE.forget_settings()


class Announcer:
    """The program, with its main window found and focused. Unless told to keep them, the settings an
    earlier run saved are removed first, so that every scenario starts from the design. `extra_env`
    adds variables, `without` removes some, `wrapper` is a command put in front of the program's, and
    `cwd` is its working folder."""

    def __init__(self, extra_env=None, keep_settings=False, without=(), wrapper=(), cwd=None):
        if not keep_settings:
            forget_settings()
        self.edition = EDITION_HERE
        self.edition.before_start()
        self.log = tempfile.NamedTemporaryFile(prefix="announcer-", delete=False)
        command = self.edition.command()
        environment = {k: v for k, v in dict(env(), **(extra_env or {})).items() if k not in without}
        self.process = subprocess.Popen([*wrapper, *command], stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=environment, cwd=cwd)
        try:
            self.window = wait_until(lambda: self.edition.find(self), 60, "the main window")
            self.view = self.edition.view(self.process.pid)
            self.focus()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise

    def focus(self):
        self.edition.focus(self)
        time.sleep(0.2)

    def activate(self):
        """Switches back to the window without the mouse, as Alt+Tab does on a desktop."""
        self.edition.activate(self)
        self.focus()

    def keys(self, *keys):
        for k in keys:
            self.edition.key(k)
        time.sleep(0.3)

    def type(self, text):
        self.edition.type(text)
        time.sleep(0.3)

    def type_each(self, control, text):
        """Types `text` into `control`, which has the focus, a character at a time, each typed again
        when it never arrived. On X, xdotool binds a character that the keyboard map lacks for the one
        key it sends, and a program slow to read the key (a loaded machine) may read it after the
        binding is gone: that key is lost, not late."""
        for c in text:
            before = self.text(control)
            for _ in range(3):
                self.type(c)
                if eventually(lambda: self.text(control) == before + c, 5):
                    break
            else:
                raise AssertionError(f"{c!r} never arrived in {control}: {self.text(control)!r}")

    def origin(self):
        """The client area's top-left corner on the screen."""
        return self.edition.origin(self)

    def shell(self):
        """How the window reaches the compositor: "xdg_shell" for a native Wayland client."""
        return sway_window(self.window)["shell"]

    def screenshot(self):
        """The client area's pixels, as screenshot() gives them."""
        x, y = self.origin()
        return screenshot(x, y, *self.client_size())

    def device_pixels(self):
        """The client area in the screen's own pixels (twice the window's size at a scale of 2):
        (width, height, {(x, y): (r, g, b)})."""
        w, h, raw = self.edition.client_grab(self)
        assert len(raw) == w * h * 3, (len(raw), w, h)
        return w, h, {(i % w, i // w): tuple(raw[3 * i:3 * i + 3]) for i in range(w * h)}

    def click(self, x, y):
        """A left click at client coordinates."""
        ox, oy = self.origin()
        self.edition.click(ox + x, oy + y)
        time.sleep(0.3)

    def text(self, control, length=None):
        """The control's text, or its first `length` characters (cheaper to ask of megabytes)."""
        return self.view.text(control, length)

    def focused(self):
        return self.view.focused()

    def selection(self, control):
        return self.view.selection(control)

    def checked(self, control):
        return self.view.checked(control)

    def position(self):
        """"left top" of the window's frame."""
        return self.view.position()

    def client_size(self):
        return self.view.client_size()

    def error_box(self, timeout=10):
        """The text of the open error box."""
        return wait_until(self.view.error_box, timeout, "the error box")

    def press_ok(self):
        self.view.press_ok()

    def no_error_box(self):
        return self.view.error_box() is None

    def close(self, timeout=20):
        """Closes the window as an operator does (Alt+F4, the compositor's close) and waits for the
        program to end."""
        self.edition.close(self)
        return self.process.wait(timeout)

    def output(self):
        with open(self.log.name, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        # A failed scenario leaves no program behind; a passed one must have closed it itself.
        running = self.process.poll() is None
        if running and exc_type is not None:
            # Where its threads wait, to tell a hang from a slow start.
            try:
                for task in sorted(os.listdir(f"/proc/{self.process.pid}/task")):
                    with open(f"/proc/{self.process.pid}/task/{task}/wchan") as f:
                        print(f"thread {task} waits in {f.read() or '(running)'}")
            except OSError:
                pass  # it ended meanwhile
        if running:
            self.process.kill()
            self.process.wait(10)
        if exc_type is not None:
            print("program still running at the failure" if running else f"program ended with {self.process.returncode}")
            print(self.output())
            screen_log = os.environ.get("COMPOSITOR_LOG") or os.environ.get("DISPLAY_FILE", "") + ".log"
            if os.path.exists(screen_log):
                with open(screen_log, errors="replace") as f:
                    print("the virtual screen's log:", *f.readlines()[-20:], sep="\n")
        os.unlink(self.log.name)


class ProbeView:
    """The Windows edition's controls, read by probe.exe through their control IDs."""

    def origin(self):
        rc, text = probe("origin", CAPTION)
        assert rc == 0, text
        x, y = text.split()
        return int(x), int(y)

    def text(self, control, length=None):
        rc, text = probe("text", CAPTION, control)
        assert rc == 0, text
        return text[:length]

    def focused(self):
        return int(probe("focus", CAPTION)[1])

    def selection(self, control):
        return tuple(int(v) for v in probe("selection", CAPTION, control)[1].split())

    def checked(self, control):
        return probe("checked", CAPTION, control)[1] == "1"

    def position(self):
        return probe("window", CAPTION)[1]

    def client_size(self):
        w, h = probe("client", CAPTION)[1].split()
        return int(w), int(h)

    def error_box(self):
        rc, text = probe("msgbox", CAPTION)
        return text if rc == 0 else None

    def press_ok(self):
        probe("press-ok", CAPTION)


class AccessibleView:
    """The Linux edition's controls, read from the accessibility tree by the names a screen reader
    announces; a control that cannot be found by its name fails the scenario."""

    def __init__(self, pid):
        import pyatspi
        self.atspi = pyatspi
        self.pid = pid
        wait_until(self._windows, 20, "the program in the accessibility tree")

    def _windows(self):
        """The program's top-level windows. Looked up afresh each time: the program can register
        with the accessibility registry again (when its main window hides, say)."""
        windows = []
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    windows += [w for w in app if w is not None]
            except Exception:
                continue
        return windows

    def _frame(self):
        for w in self._windows():
            if w.getRole() == self.atspi.ROLE_FRAME and w.name == CAPTION:
                return w
        raise AssertionError("no main window in the accessibility tree")

    def _find(self, root, match, depth=0):
        if match(root):
            return root
        if depth > 8:
            return None
        for child in root:
            if child is not None:
                found = self._find(child, match, depth + 1)
                if found is not None:
                    return found
        return None

    def control(self, control):
        name = NAMES[control]
        found = self._find(self._frame(), lambda a: a.name == name and a.getRole() != self.atspi.ROLE_LABEL)
        assert found is not None, f"no control named {name!r} for a screen reader"
        return found

    def _states(self, accessible):
        return accessible.getState().getStates()

    def _extents(self, accessible):
        e = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def _client(self):
        return self._frame().getChildAtIndex(0)

    def origin(self):
        x, y, _, _ = self._extents(self._client())
        return x, y

    def client_size(self):
        _, _, w, h = self._extents(self._client())
        return w, h

    def position(self):
        x, y, _, _ = self._extents(self._frame())
        return f"{x} {y}"

    def text(self, control, length=None):
        return self.control(control).queryText().getText(0, -1 if length is None else length)

    def focused(self):
        for control, name in NAMES.items():
            if self.atspi.STATE_FOCUSED in self._states(self.control(control)):
                return control
        return 0

    def selection(self, control):
        text = self.control(control).queryText()
        if text.getNSelections() > 0:
            start, end = text.getSelection(0)
            return (start, end)
        return (text.caretOffset, text.caretOffset)

    def checked(self, control):
        return self.atspi.STATE_CHECKED in self._states(self.control(control))

    def press(self, control):
        """Presses a button or check box through the accessibility tree, as a screen reader does."""
        self.control(control).queryAction().doAction(0)

    def insert(self, control, text):
        """Types `text` into an edit box through the accessibility tree, as a screen reader or an
        on-screen keyboard does: it reaches the box also while another window holds the keyboard."""
        self.control(control).queryEditableText().insertText(0, text, len(text))

    # The error box comes and goes as a new top-level window. This process runs no event loop, so
    # its view of the program's windows can miss one that came later: a fresh process reads it.
    ALERT_SCRIPT = r"""
import json, sys
import pyatspi
pid, press = int(sys.argv[1]), sys.argv[2] == "press"
def walk(a, depth=0):
    yield a
    if depth < 8:
        for c in a:
            if c is not None:
                yield from walk(c, depth + 1)
found = None
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.get_process_id() == pid:
        for w in app:
            if w is not None and w.getRole() == pyatspi.ROLE_ALERT:
                found = w
if found is None:
    print("null")
    sys.exit(0)
nodes = list(walk(found))
labels = [a.name for a in nodes if a.getRole() == pyatspi.ROLE_LABEL and a.name]
icon = any(a.getRole() == pyatspi.ROLE_ICON for a in nodes)
if press:
    [a for a in nodes if a.getRole() == pyatspi.ROLE_PUSH_BUTTON][0].queryAction().doAction(0)
print(json.dumps({"text": labels[0] if labels else None, "icon": icon}))
"""

    def _alert(self, press=False):
        r = subprocess.run([sys.executable, "-c", self.ALERT_SCRIPT, str(self.pid), "press" if press else "read"],
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 0, r.stderr
        return json.loads(r.stdout.strip().splitlines()[-1])

    def error_caption(self):
        """The error box's caption: the title of the program's other visible top-level window."""
        others = [t for t in EDITION_HERE.titles(self.pid) if t]
        others.remove(CAPTION)  # the main window
        return others[0] if others else None

    def error_box(self):
        alert = self._alert()
        return alert["text"] if alert else None

    def error_icon(self):
        """Whether the open error box shows an icon."""
        alert = self._alert()
        return alert is not None and alert["icon"]

    def press_ok(self):
        assert self._alert(press=True) is not None, "no error box"


def input_regions(log):
    """The input regions the program gave its surfaces, in order, from its protocol log
    (WAYLAND_DEBUG): each a list of (x, y, w, h) rectangles, or None for the whole surface."""
    regions, adds = [], {}
    for line in log.splitlines():
        if "-> wl_region@" in line and ".add(" in line:
            region = line.split("-> ")[1].split(".")[0]
            adds.setdefault(region, []).append(tuple(int(v) for v in line.split(".add(")[1].rstrip(")").split(", ")))
        elif "-> wl_compositor@" in line and "create_region(new id wl_region@" in line:
            adds[line.split("new id ")[1].rstrip(")")] = []
        elif ".set_input_region(" in line and "-> wl_surface@" in line:
            argument = line.split(".set_input_region(")[1].rstrip(")")
            regions.append(None if argument == "nil" else list(adds.get(argument, [])))
    return regions


def other_program(clicks_file, size=None):
    """Starts another program's window (the edition's own kind) that records left clicks in
    clicks_file as "click X Y", over the whole screen or `size` (w, h) at the top-left corner."""
    extra = [str(v) for v in size] if size else []
    process = subprocess.Popen(EDITION_HERE.click_catcher(clicks_file, extra), env=env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    EDITION_HERE.wait_for_window("Click catcher")
    return process


# What differs by edition, one object each: the program (which, its settings, how its controls are
# read) and the screen it shows on (how its window is found, focused and closed, keys and clicks sent,
# pixels read). The editions: the Windows build under Wine on an X screen, and the Linux build on an X
# screen, on the headless sway, and on GNOME's mutter and KDE's KWin.

class WindowsProgram:
    def command(self):
        return ["wine", os.environ["ANNOUNCER_EXE"]]

    def view(self, pid):
        return ProbeView()

    def forget_settings(self):
        wine("reg", "delete", SETTINGS_KEY, "/f")

    def activate(self, app):
        rc, text = probe("activate", CAPTION)
        assert rc == 0, text

    def click_catcher(self, clicks_file, extra):
        return ["wine", os.environ["PROBE_EXE"], "catch-clicks", clicks_file, *extra]


class LinuxProgram:
    def command(self):
        return [os.environ["ANNOUNCER_BIN"]]

    def view(self, pid):
        return AccessibleView(pid)

    def forget_settings(self):
        if os.path.exists(settings_file()):
            os.unlink(settings_file())

    def activate(self, app):
        pass  # focusing it is all

    def click_catcher(self, clicks_file, extra):
        return [sys.executable, os.path.join(os.path.dirname(__file__), "click_catcher.py"), clicks_file, *extra]


class XScreen:
    """Xvfb (DISPLAY_FILE), with xdotool's keys, clicks and windows."""

    BOUND = {}  # a screen's DISPLAY: the characters bound to keys of their own there, with their keys

    def env(self):
        return dict(os.environ, DISPLAY=display(), WINEDEBUG="-all")

    def before_start(self):
        # Off where the window will be: an earlier scenario may have left the pointer there, and the
        # control under it would look hovered until the pointer next moves.
        run_xdotool(["mousemove", "1020", "764"])

    def find(self, app):
        return self._window(f"^{CAPTION}$")

    def _window(self, name):
        found = run_xdotool(["search", "--onlyvisible", "--name", name], check=False).split()
        return found[0] if found else None

    def wait_for_window(self, name):
        wait_until(lambda: self._window(f"^{name}$"), 60, f"the window {name!r}")

    def focus(self, app):
        # Mapped is not yet focusable for a moment; try a few times.
        wait_until(lambda: subprocess.run(["xdotool", "windowfocus", "--sync", app.window], env=env(),
                                          capture_output=True, timeout=10).returncode == 0, 5, "focus")

    def key(self, combo):
        run_xdotool(["key", "--delay", "40", combo])

    def type(self, text):
        # A character the keyboard map lacks is bound to a key of its own first, for the rest of the
        # screen's life: xdotool would bind it for the one key it sends, and a program slow to read the
        # key (a loaded machine) reads it after the binding is gone, so the key is lost.
        bound = XScreen.BOUND.setdefault(display(), {})
        missing = sorted({c for c in text if ord(c) > 0x7E} - set(bound))
        if missing:
            keymap = subprocess.run(["xmodmap", "-pke"], env=env(), capture_output=True, text=True, timeout=30,
                                    check=True).stdout
            # Keys without symbols, the first kept for xdotool's own use; bound as xdotool binds.
            free = [int(m) for m in re.findall(r"^keycode +(\d+) =[ \t]*$", keymap, re.M)][1:]
            assert len(free) >= len(missing), f"no keys left to bind {missing} to"
            for c, keycode in zip(missing, free):
                symbol = f"U{ord(c):04X}"
                subprocess.run(["xmodmap", "-e", f"keycode {keycode} = {symbol} NoSymbol {symbol}"], env=env(),
                               check=True, capture_output=True, timeout=30)
                bound[c] = keycode
            time.sleep(0.5)  # the program takes in the new map
        run_xdotool(["type", "--delay", "25", text])

    def xdotool(self, args, check):
        return run_xdotool(args, check)

    def click(self, x, y):
        run_xdotool(["mousemove", str(x), str(y), "click", "1"])

    def origin(self, app):
        return app.view.origin()

    def grab(self, x, y, w, h):
        return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                               "rgb:-"], env=env(), capture_output=True, timeout=30, check=True).stdout

    def client_grab(self, app):
        # No window manager here: the window is its client area.
        geometry = dict(line.split("=") for line in run_xdotool(["getwindowgeometry", "--shell", app.window]).split())
        x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return w, h, self.grab(x, y, w, h)

    def titles(self, pid):
        windows = run_xdotool(["search", "--onlyvisible", "--pid", str(pid), "--name", "."], check=False).split()
        return [run_xdotool(["getwindowname", w], check=False) for w in windows]

    def close(self, app):
        app.focus()
        run_xdotool(["key", "alt+F4"])


class SwayScreen:
    """The headless sway (wayland-session.sh): keys from the session's virtual keyboard, windows
    found, focused and closed through sway's IPC, pixels by grim; no pointer."""

    def env(self):
        return dict(os.environ)

    def before_start(self):
        pass

    def find(self, app):
        found = [w for w in sway_windows() if w["pid"] == app.process.pid and w.get("name") == CAPTION]
        return str(found[0]["id"]) if found else None

    def wait_for_window(self, name):
        wait_until(lambda: any(w.get("name") == name for w in sway_windows()), 60, f"the window {name!r}")

    def focus(self, app):
        swaymsg(f"[con_id={app.window}]", "focus")
        wait_until(lambda: sway_window(app.window)["focused"], 5, "focus")

    def keyboard(self, line):
        keyboard(line)

    def key(self, combo):
        self.keyboard(f"key {combo}")

    def type(self, text):
        self.keyboard(f"type {text}")

    def xdotool(self, args, check):
        """What an xdotool run of "key" and "type" commands types (the scenarios' only use of it
        here)."""
        words = list(args)
        while words:
            command = words.pop(0)
            assert command in ("key", "type"), f"xdotool {command} has no Wayland counterpart here"
            while words and words[0] == "--delay":
                del words[:2]
            if command == "type":
                self.type(words.pop(0))
                continue
            while words and words[0] not in ("key", "type"):
                self.key(words.pop(0))
        return ""

    def click(self, x, y):
        raise AssertionError("the headless compositor has no pointer")

    def origin(self, app):
        # The program itself cannot know it here.
        w = sway_window(app.window)
        return w["rect"]["x"] + w["window_rect"]["x"], w["rect"]["y"] + w["window_rect"]["y"]

    def _grim(self, x, y, w, h):
        """The rectangle (in the compositor's logical pixels) in the output's own: (width, height, raw)."""
        raw = subprocess.run(["grim", "-g", f"{x},{y} {w}x{h}", "-t", "ppm", "-"], capture_output=True, timeout=30,
                             check=True).stdout
        _, size, _, pixels = raw.split(b"\n", 3)  # P6, the width and height, 255, the pixels
        width, height = (int(v) for v in size.split())
        return width, height, pixels

    def grab(self, x, y, w, h):
        return self._grim(x, y, w, h)[2]

    def client_grab(self, app):
        w = sway_window(app.window)["window_rect"]
        return self._grim(*app.origin(), w["width"], w["height"])

    def titles(self, pid):
        return [w.get("name") for w in sway_windows() if w["pid"] == pid]

    def close(self, app):
        swaymsg(f"[con_id={app.window}]", "kill")


class DesktopScreen(SwayScreen):
    """A desktop's compositor (desktop-session.sh), where no client may list another's windows: the
    program's window is found through the accessibility tree, and closed as a logout closes it."""

    def find(self, app):
        try:
            return "desktop" if AccessibleView(app.process.pid)._frame() else None
        except AssertionError:
            return None

    def wait_for_window(self, name):
        time.sleep(2.0)  # given the time it takes to map

    def focus(self, app):
        # A new window gets the focus here (nothing could give it back): once a control has it, keys
        # reach the window.
        wait_until(lambda: app.view.focused() != 0, 20, "the window's keyboard focus")

    def close(self, app):
        app.process.send_signal(signal.SIGTERM)  # as the session's end closes it


class MutterScreen(DesktopScreen):
    """GNOME's mutter: keys through its remote-desktop input."""

    def before_start(self):
        MutterInput.ready()  # a keyboard on the seat before the window comes: else it is never focused

    def keyboard(self, line):
        MutterInput.line(line)


class Wine(WindowsProgram, XScreen):
    pass


class GtkOnX(LinuxProgram, XScreen):
    def at_scale(self, scale):
        """What shows the program started next at `scale` screen pixels to its one: GTK's own setting,
        on X."""
        return {"GDK_SCALE": str(scale)}

    def scale_live(self, scale):
        """Shows the running program at `scale`, as moving it to a denser monitor does; False where
        the screen cannot (X: GTK reads its scale once)."""
        return False


class GtkOnSway(LinuxProgram, SwayScreen):
    def at_scale(self, scale):
        self.scale_live(scale)  # the output's scale, as a high-density screen has it
        return {}

    def scale_live(self, scale):
        swaymsg("output", "*", "scale", scale)
        return True


class GtkOnKWin(LinuxProgram, DesktopScreen):
    pass  # the session's keyboard reaches KWin through its fake input


class GtkOnMutter(LinuxProgram, MutterScreen):
    pass


EDITION_HERE = ({"sway": GtkOnSway, "kwin": GtkOnKWin, "mutter": GtkOnMutter}[COMPOSITOR] if WAYLAND
                else {"windows": Wine, "linux": GtkOnX}[EDITION])()


SCENARIOS = {}  # name -> (function, editions, resolver, environment)


def scenario(editions=("windows", "linux"), resolver=False, environment=None):
    """Registers a window scenario, once: tests/CMakeLists.txt lists the registered ones
    (harness.py --list FILE) and runs each as windows.NAME and linux.NAME for the editions given. With
    `resolver` it runs where /etc/resolv.conf names the scenario's own name server (Resolver);
    `environment` adds variables (NO_KEYRING=1, say)."""
    def register(function):
        SCENARIOS[function.__name__] = (function, editions, resolver, environment or {})
        return function
    return register


def run():
    """Runs the scenario named on the command line."""
    name = sys.argv[1]
    SCENARIOS[name][0]()
    print(f"{name}: ok")


if __name__ == "__main__" and sys.argv[1:2] == ["--list"]:
    # One line a scenario of the file: NAME|EDITIONS|RESOLVER|VAR=VALUE,...
    import runpy
    sys.modules["harness"] = sys.modules[__name__]
    runpy.run_path(sys.argv[2], run_name="listed")
    for name, (function, editions, resolver, environment) in SCENARIOS.items():
        if function.__module__ == "listed":  # not those of the files it imports for their helpers
            print("|".join([name, ",".join(editions), "1" if resolver else "0",
                            ",".join(f"{k}={v}" for k, v in environment.items())]))
