"""Drives the real program under Wine and Xvfb with real key and mouse events (xdotool), and the
test announcement service on 127.0.0.1 port 23. Every wait is bounded in count and time.

Needs the environment the CTest fixtures set: WINEPREFIX, DISPLAY_FILE (the Xvfb fixture's file),
ANNOUNCER_EXE, PROBE_EXE and LISTEN_EXE.
"""
import os
import subprocess
import sys
import tempfile
import time

CAPTION = "Halvane Announcer"
# Control IDs: 100 + tab order.
HOST, PIN, PULSATING, SCROLLING, DURATION, MESSAGE, SEND, UPDOWN, TOGGLE = range(100, 109)
SEP = "¬"  # how the test service shows the 0xAC separator


def display():
    with open(os.environ["DISPLAY_FILE"]) as f:
        return f.read().strip()


def env():
    e = dict(os.environ, DISPLAY=display(), WINEDEBUG="-all")
    return e


def wine(*args, timeout=30):
    """Runs a Windows program to its end; returns (exit code, output). Output goes through a file:
    the Wine server must never hold a pipe that we wait on."""
    with tempfile.TemporaryFile() as out:
        rc = subprocess.run(["wine", *args], stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            env=env(), timeout=timeout).returncode
        out.seek(0)
        return rc, out.read().decode("cp1252").replace("\r\n", "\n")


def probe(*args):
    rc, text = wine(os.environ["PROBE_EXE"], *[str(a) for a in args])
    return rc, text


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *[str(a) for a in args]], env=env(), capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise AssertionError(f"xdotool {args}: {r.stderr}")
    return r.stdout.strip()


def wait_until(condition, timeout=10.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def eventually(check, timeout=5.0):
    """Whether `check()` holds within `timeout`: the window's state can trail the events sent to it."""
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class Service:
    """announce-listen on 127.0.0.1:23 (port 0: any free port, then in .port), its output in a file."""

    def __init__(self, port=23):
        self.out = tempfile.NamedTemporaryFile(prefix="listen-", delete=False)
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

    def wait_lines(self, count, timeout=10):
        return wait_until(lambda: len(self.lines()) >= count and self.lines(), timeout, f"{count} lines")

    def stop(self):
        self.process.kill()
        self.process.wait(5)
        os.unlink(self.out.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


SETTINGS_KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


class Announcer:
    """The program under Wine, with its main window found and focused. Unless told to keep them, the
    settings an earlier run saved are removed first, so that every scenario starts from the design."""

    def __init__(self, extra_env=None, keep_settings=False):
        if not keep_settings:
            wine("reg", "delete", SETTINGS_KEY, "/f")
        self.log = tempfile.NamedTemporaryFile(prefix="announcer-", delete=False)
        self.process = subprocess.Popen(["wine", os.environ["ANNOUNCER_EXE"]], stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        env=dict(env(), **(extra_env or {})))
        self.window = wait_until(self._find, 60, "the main window")
        self.focus()

    def _find(self):
        found = xdotool("search", "--onlyvisible", "--name", f"^{CAPTION}$", check=False).split()
        return found[0] if found else None

    def focus(self):
        # Mapped is not yet focusable for a moment; try a few times.
        wait_until(lambda: subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=env(),
                                          capture_output=True, timeout=10).returncode == 0, 5, "focus")
        time.sleep(0.2)

    def keys(self, *keys):
        for k in keys:
            xdotool("key", "--delay", 40, k)
        time.sleep(0.3)

    def type(self, text):
        xdotool("type", "--delay", 25, text)
        time.sleep(0.3)

    def origin(self):
        """The client area's top-left corner on the screen (the X window may include Wine's frame)."""
        rc, text = probe("origin", CAPTION)
        assert rc == 0, text
        x, y = text.split()
        return int(x), int(y)

    def click(self, x, y):
        """A left click at client coordinates."""
        ox, oy = self.origin()
        xdotool("mousemove", ox + x, oy + y, "click", 1)
        time.sleep(0.3)

    def text(self, control):
        rc, text = probe("text", CAPTION, control)
        assert rc == 0, text
        return text

    def focused(self):
        return int(probe("focus", CAPTION)[1])

    def selection(self, control):
        return tuple(int(v) for v in probe("selection", CAPTION, control)[1].split())

    def checked(self, control):
        return probe("checked", CAPTION, control)[1] == "1"

    def error_box(self, timeout=10):
        """The text of the open error box."""
        return wait_until(lambda: (lambda r: r[1] if r[0] == 0 else None)(probe("msgbox", CAPTION)), timeout,
                          "the error box")

    def no_error_box(self):
        return probe("msgbox", CAPTION)[0] != 0

    def close(self, timeout=20):
        """Closes the window as an operator does (Alt+F4) and waits for the program to end."""
        self.focus()
        xdotool("key", "alt+F4")
        return self.process.wait(timeout)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        # A failed scenario leaves no program behind; a passed one must have closed it itself.
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        os.unlink(self.log.name)


def run(scenarios):
    """Runs the scenario named on the command line."""
    name = sys.argv[1]
    scenarios[name]()
    print(f"{name}: ok")
