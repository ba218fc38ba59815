#!/usr/bin/env python3
"""Settings across restarts: what the first run stores (read raw after exit: the registry under Wine,
the settings file and the keyring on Linux) and what the second run shows."""
import os
import re
import signal
import stat
import subprocess
import tempfile
import time

from harness import (Announcer, CAPTION, DURATION, LINUX, WAYLAND, HOST, PIN, Service, env, eventually, forget_settings, private_screen,
                     run, scenario, settings_file, wait_until, wine, xdotool)

KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


def raw_values():
    """name -> (type, data): as `reg query` prints them, or as the settings file holds them."""
    values = {}
    if LINUX:
        with open(settings_file()) as f:
            for line in f:
                m = re.match(r"(\w+)=(\w+):(.*)$", line.rstrip("\n"))
                if m:
                    values[m.group(1)] = (m.group(2), m.group(3))
        return values
    rc, text = wine("reg", "query", KEY)
    assert rc == 0, text
    for line in text.splitlines():
        m = re.match(r"\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3).strip())
    return values


def keyring_pin():
    r = subprocess.run(["secret-tool", "lookup", "item", "PIN"], capture_output=True, text=True, timeout=30)
    return r.stdout if r.returncode == 0 else None


def sent_pin(app):
    """The PIN the window holds, as it goes on the wire (its box shows only the mask). The window is
    focused first, as the operator would click it: after a keyring prompt, the screen has no window
    manager to give the focus back, and the pointer is off the window."""
    with Service() as service:
        app.focus()
        app.keys("alt+s")
        return service.wait_lines(2)[0][1]


@scenario(editions=("windows", "linux", "wayland"))
def settings_survive_restart():
    with Announcer() as app:
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("", "", "10")), "first run: designed texts"
        app.type("localhost")
        app.keys("Tab")
        app.type("4821")
        app.keys("Tab", "Tab")
        app.type("25")
        position = app.position()
        assert app.close() == 0

    values = raw_values()
    types = {n: t for n, (t, _) in values.items()}
    if WAYLAND:  # no place to read or save there
        assert types == {"Host": "sz", "PIN": "binary", "Duration": "sz"}, values
        assert keyring_pin() == "4821", "the PIN is in the keyring"
    elif LINUX:
        assert types == {"Host": "sz", "PIN": "binary", "Duration": "sz", "Top": "dword", "Left": "dword"}, values
        assert stat.S_IMODE(os.stat(settings_file()).st_mode) == 0o600, "readable by its owner only"
        assert "4821" not in open(settings_file(), encoding="latin-1").read(), "the PIN is in the clear"
        assert keyring_pin() == "4821", "the PIN is in the keyring"
        left, top = (int(values[n][1]) for n in ("Left", "Top"))
    else:
        assert types == {"Host": "REG_SZ", "PIN": "REG_BINARY", "Duration": "REG_SZ", "Top": "REG_DWORD",
                         "Left": "REG_DWORD"}, values
        pin_hex = values["PIN"][1].upper()
        assert len(pin_hex) > 40, "protected data, not a few bytes"
        for clear in ("4821", "4\x008\x002\x001"):
            assert clear.encode("latin-1").hex().upper() not in pin_hex, "the PIN is in the clear"
        left, top = (int(values[n][1], 16) for n in ("Left", "Top"))
    assert values["Host"][1] == "localhost" and values["Duration"][1] == "25", values
    if not WAYLAND:
        assert f"{left} {top}" == position, (left, top, position)

    with Announcer(keep_settings=True) as app:
        shown_pin = "****" if LINUX else "4821"
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("localhost", shown_pin, "25"))
        assert eventually(lambda: app.focused() == HOST and app.selection(HOST) == (0, 9)), "at start: host focused, all selected"
        if not WAYLAND:
            assert app.position() == position
        app.keys("Tab", "Tab", "Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.keys("Up")
        assert eventually(lambda: app.text(DURATION) == "26"), "the spin arrows step on from the loaded duration"
        assert sent_pin(app) == "4821", "the restored PIN is the one typed"
        assert app.close() == 0


@scenario(editions=("linux", "wayland"), environment={"NO_KEYRING": "1"})
def no_keyring_saves_the_rest():
    """Without a keyring the PIN is not saved (the error box says so) and everything else is."""
    nothing = subprocess.run(["secret-tool", "store", "--label=probe", "item", "probe"], input=b"x",
                             capture_output=True, timeout=30)
    assert LINUX and nothing.returncode != 0, "runs without a keyring"
    with Announcer() as app:
        # No PIN typed, none to keep: nothing to report at the first close either.
        assert app.close() == 0
    with Announcer() as app:
        app.type("stage-pc")
        app.keys("Tab")
        app.type("4821")
        app.keys("Tab", "Tab")
        app.type("25")
        close_through_error_box(app)
    values = raw_values()
    assert "PIN" not in values and values["Host"] == ("sz", "stage-pc") and values["Duration"] == ("sz", "25"), values
    assert "4821" not in open(settings_file(), encoding="latin-1").read()
    with Announcer(keep_settings=True) as app:
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("stage-pc", "", "25"))
        # No PIN could be read and none was typed: there is nothing to keep, and nothing to report.
        assert app.close() == 0


def write_settings(values):
    """Saved settings as a hand edit leaves them, and nothing else: name -> the text of a string value,
    or a number."""
    forget_settings()
    if LINUX:
        os.makedirs(os.path.dirname(settings_file()), exist_ok=True)
        with open(settings_file(), "w") as f:
            for name, value in values.items():
                if isinstance(value, int):
                    f.write(f"{name}=dword:{value}\n")
                    continue
                escaped = "".join(c if " " <= c < "\x7f" and c != "\\" else f"\\x{ord(c):02x}" for c in value)
                f.write(f"{name}=sz:{escaped}\n")
        return
    # REGEDIT4: a string value's data (hex(1), the only way to write a line break) is code-page bytes.
    lines = ["REGEDIT4", "", f"[{KEY.replace('HKCU', 'HKEY_CURRENT_USER')}]"]
    for name, value in values.items():
        if isinstance(value, int):
            lines.append(f'"{name}"=dword:{value:08x}')
            continue
        data = ",".join(f"{b:02x}" for b in (value + "\0").encode("cp1252"))
        lines.append(f'"{name}"=hex(1):{data}')
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as f:
        f.write("\r\n".join(lines) + "\r\n")
    try:
        rc, text = wine("reg", "import", f.name)
        assert rc == 0, text
    finally:
        os.unlink(f.name)


@scenario(editions=("windows", "linux", "wayland"))
def line_break_in_saved_settings_is_refused():
    """A line break that a hand edit put into the saved duration or PIN is shown but never sent: the
    Send is refused with an error box that names the box, and nothing reaches the service."""
    for name, value, said in (("Duration", "25\r\nannounce(1,99,[x])", "Duration"), ("PIN", "12\n34", "Pin Number")):
        write_settings({"Host": "localhost", name: value, "Top": 100, "Left": 100})
        with Service() as service, Announcer(keep_settings=True) as app:
            app.keys("alt+s")
            shown = app.error_box()
            assert shown == f"{said} holds a line break, which would split the command.", (name, shown)
            app.press_ok()
            wait_until(app.no_error_box, 5, "the error box to close")
            assert "connected" not in service.text(), service.text()
            assert app.close() == 0


def type_settings(app, host, duration):
    app.type(host)
    app.keys("Tab", "Tab", "Tab")
    app.type(duration)
    time.sleep(0.3)


@scenario()
def settings_saved_when_the_session_ends():
    """The end of the session saves what the operator set, as a close does: on Windows the session's
    end messages (wineboot --end-session); on Linux SIGTERM, SIGHUP and SIGINT, and the loss of the
    X server, which ends the program at once."""
    if not LINUX:
        with Announcer() as app:
            type_settings(app, "stage-pc", "33")
            rc, text = wine("wineboot", "--end-session", timeout=60)
            assert app.process.wait(30) is not None
        values = raw_values()
        assert values["Host"][1] == "stage-pc" and values["Duration"][1] == "33", values
        return
    for number, sig in enumerate((signal.SIGTERM, signal.SIGHUP, signal.SIGINT)):
        with Announcer() as app:
            type_settings(app, "stage-pc", str(40 + number))
            app.process.send_signal(sig)
            assert app.process.wait(10) == 0, sig
        values = raw_values()
        assert values["Host"][1] == "stage-pc" and values["Duration"][1] == str(40 + number), (sig, values)
    with private_screen() as screen, Announcer() as app:
        type_settings(app, "foyer-pc", "55")
        screen.kill()
        assert app.process.wait(10) == 1, "the program ends when its display goes"
        assert "the display is gone" in app.output(), app.output()
    values = raw_values()
    assert values["Host"][1] == "foyer-pc" and values["Duration"][1] == "55", values


@scenario(editions=("windows", "linux", "wayland"))
def session_end_with_an_error_box_open():
    """The session ends while an error box waits for OK (a Send nobody took): the box closes, what the
    operator set is saved, and the program ends (Windows: the session's end messages; Linux: SIGTERM,
    SIGHUP or SIGINT, as a logout or a service manager sends them)."""
    ends = ([("end-session", lambda app: wine("wineboot", "--end-session", timeout=60))] if not LINUX else
            [(sig.name, lambda app, sig=sig: app.process.send_signal(sig))
             for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)])
    for number, (name, end) in enumerate(ends):
        with Announcer() as app:
            type_settings(app, "localhost", str(60 + number))
            app.keys("alt+s")  # nothing listens on port 23
            assert "Connection refused" in app.error_box(), name
            end(app)
            assert app.process.wait(30) is not None, f"{name}: still waiting for OK"
        values = raw_values()
        assert values["Host"][1] == "localhost" and values["Duration"][1] == str(60 + number), (name, values)


@scenario(editions=("linux",))
def settings_without_home():
    """Started without HOME (a service manager may do that): the settings go to the home folder the
    user database names, never below the working folder; where it names none, closing says so in the
    error box."""
    assert LINUX
    with tempfile.TemporaryDirectory() as scratch:
        working = os.path.join(scratch, "working")
        os.makedirs(working)
        for number, saved in enumerate((True, False)):
            home = os.path.join(scratch, f"home{number}")
            os.makedirs(home)
            pw_dir = home if saved else ""
            passwd = os.path.join(scratch, "passwd")
            with open("/etc/passwd") as system, open(passwd, "w") as ours:
                for line in system:
                    fields = line.rstrip("\n").split(":")
                    if len(fields) == 7 and fields[2] == str(os.getuid()):
                        fields[5] = pw_dir
                    ours.write(":".join(fields) + "\n")
            # The user database as this run's, in a mount namespace of the program's own.
            wrapper = ["unshare", "-m", "sh", "-c", f'mount --bind {passwd} /etc/passwd && exec "$@"', "with-passwd"]
            with Announcer(without=("HOME", "XDG_CONFIG_HOME"), wrapper=wrapper, cwd=working) as app:
                type_settings(app, "stage-pc", "44")
                app.focus()
                xdotool("key", "alt+F4")
                if not saved:
                    text = app.error_box()
                    assert "no home folder" in text, text
                    app.press_ok()
                assert app.process.wait(20) == 0
            file = os.path.join(home, ".config", "quorvel", "HalvaneAnnouncer", "settings")
            assert os.path.exists(file) == saved, (pw_dir, os.listdir(home))
            assert os.listdir(working) == [], f"written below the working folder: {os.listdir(working)}"
            if saved:
                assert "Host=sz:stage-pc" in open(file).read()


def keyring_daemon():
    """The process that serves this session's Secret Service: asked of the session's own bus, so that
    another run's keyring daemon on the same machine is never the one stopped or ended."""
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                        "org.freedesktop.secrets"], capture_output=True, text=True, timeout=10)
    assert r.returncode == 0, f"no keyring daemon in this session: {r.stderr}"
    return int(re.search(r"uint32 (\d+)", r.stdout).group(1))


class stopped:
    """The process stopped (SIGSTOP) while it lives: it gets every message and answers none."""

    def __init__(self, pid):
        self.pid = pid

    def __enter__(self):
        os.kill(self.pid, signal.SIGSTOP)

    def __exit__(self, *exc):
        os.kill(self.pid, signal.SIGCONT)


def lock_keyring():
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                    "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"], check=True, capture_output=True, timeout=10)


def unlock_prompt():
    """The keyring's unlock prompt, once it shows."""
    return wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Unlock Login Keyring$",
                                      check=False).split(), 20, "the unlock prompt")[0]


def answer_prompt(prompt, keys):
    xdotool("windowfocus", "--sync", prompt)
    for k in keys:
        xdotool("key", "--delay", 40, k)


@scenario(editions=("linux",))
def keyring_never_holds_the_window():
    """The window never waits for the keyring. Stopped: the window opens at once with an empty PIN box;
    closing without a new PIN keeps the saved one, and closing with one gets the error box within
    seconds, the rest saved. Locked: the window opens at once, and the PIN box fills when the unlock
    prompt is answered; when the prompt is cancelled, closing keeps the saved PIN."""
    assert LINUX
    with Announcer() as app:
        type_settings(app, "localhost", "10")
        app.keys("shift+Tab", "shift+Tab")
        app.type("4821")
        assert app.close() == 0
    assert keyring_pin() == "4821"
    daemon = keyring_daemon()

    with stopped(daemon):
        started = time.monotonic()
        with Announcer(keep_settings=True) as app:
            assert time.monotonic() - started < 20, "the window waited for the keyring (25 s a call)"
            assert app.text(HOST) == "localhost" and app.text(PIN) == ""
            with Service() as service:
                app.keys("alt+s")
                assert "could not be read" in app.error_box(), "a Send with the saved PIN unread"
                app.press_ok()
                time.sleep(0.5)
                assert "connected" not in service.text(), "an empty PIN line went out"
            assert app.close(timeout=5) == 0, "closing waited for the keyring"
    assert keyring_pin() == "4821", "the saved PIN is kept"

    with stopped(daemon):
        with Announcer(keep_settings=True) as app:
            app.keys("Tab")
            app.type("7777")
            app.focus()
            closing = time.monotonic()
            xdotool("key", "alt+F4")
            assert eventually(lambda: not window_shown(app), 3), "the window stayed on the screen"
            assert app.error_box(timeout=20) == "Failed to set data for 'PIN'"
            assert time.monotonic() - closing < 12, time.monotonic() - closing
            app.press_ok()
            assert app.process.wait(10) == 0
        values = raw_values()
        assert values["Host"] == ("sz", "localhost") and values["Duration"] == ("sz", "10"), values
    with Announcer(keep_settings=True) as app:  # what the stopped keyring took meanwhile does not matter here
        app.keys("Tab")
        app.type("4821")
        assert app.close() == 0

    lock_keyring()
    with Announcer(keep_settings=True) as app:
        prompt = unlock_prompt()
        assert app.text(PIN) == "", "the window is up before the keyring is unlocked"
        answer_prompt(prompt, ["t", "e", "s", "t", "Return"])
        assert eventually(lambda: app.text(PIN) == "****"), "the PIN box fills once the keyring answers"
        assert sent_pin(app) == "4821"
        assert app.close() == 0

    lock_keyring()
    with Announcer(keep_settings=True) as app:
        answer_prompt(unlock_prompt(), ["Escape"])
        time.sleep(1.0)
        assert app.text(PIN) == ""
        assert app.close() == 0, "nothing to report: no PIN typed"
    answer_prompt_later = subprocess.Popen(["secret-tool", "lookup", "item", "PIN"], stdout=subprocess.PIPE, text=True)
    answer_prompt(unlock_prompt(), ["t", "e", "s", "t", "Return"])
    assert answer_prompt_later.communicate(timeout=20)[0] == "4821", "the saved PIN is kept"


def save_pin(pin):
    """A run that saves host, duration and `pin` (the keyring answering at once)."""
    with Announcer() as app:
        type_settings(app, "localhost", "10")
        app.keys("shift+Tab", "shift+Tab")
        app.type(pin)
        assert app.close() == 0
    assert keyring_pin() == pin


@scenario(editions=("linux",))
def pin_typed_while_the_keyring_asks():
    """The keyring is locked at start and shows its unlock prompt: a PIN the operator types meanwhile
    stays in the box once the keyring is unlocked, and is the one sent and saved."""
    assert LINUX
    save_pin("4821")
    lock_keyring()
    with Announcer(keep_settings=True) as app:
        prompt = unlock_prompt()  # it holds the keyboard while it shows
        app.view.insert(PIN, "1357")
        answer_prompt(prompt, ["t", "e", "s", "t", "Return"])
        time.sleep(2)  # the keyring's answer reaches the window
        assert sent_pin(app) == "1357", "the typed PIN was replaced by the saved one"
        assert app.close() == 0
    assert keyring_pin() == "1357"


def window_shown(app):
    return app.window in xdotool("search", "--onlyvisible", "--name", f"^{CAPTION}$", check=False).split()


@scenario(editions=("linux",))
def close_while_the_keyring_asks():
    """Closing with a typed PIN while the keyring's unlock prompt shows: the window leaves the screen at
    once, and the PIN is saved once the prompt is answered, however long that takes (here 7 s, longer
    than a keyring that shows no sign of life is given), with no error box."""
    assert LINUX
    save_pin("4821")
    lock_keyring()
    with Announcer(keep_settings=True) as app:
        unlock_prompt()  # it holds the keyboard while it shows
        app.view.insert(PIN, "2468")
        subprocess.run([os.environ["X11_CLOSE_EXE"], app.window], env=env(), check=True, timeout=30)
        assert eventually(lambda: not window_shown(app), 3), "the window stayed on the screen"
        time.sleep(7)
        answer_prompt(unlock_prompt(), ["t", "e", "s", "t", "Return"])
        assert app.process.wait(30) == 0, "closing ended in an error box"
    assert keyring_pin() == "2468"


@scenario(editions=("linux",))
def keyring_locked_since_its_restart():
    """The keyring was restarted without the login password (its login keyring stays locked): the
    window opens at once and the keyring's unlock prompt shows. Answered, the saved PIN fills the box
    and goes out. Cancelled, a Send sends nothing and says what to do, and closing keeps the saved PIN."""
    assert LINUX
    save_pin("4821")
    restart_keyring(password=None)
    with Announcer(keep_settings=True) as app:
        answer_prompt(unlock_prompt(), ["t", "e", "s", "t", "Return"])
        assert eventually(lambda: app.text(PIN) == "****"), "the PIN box fills once the keyring is unlocked"
        assert sent_pin(app) == "4821"
        assert app.close() == 0

    restart_keyring(password=None)
    with Announcer(keep_settings=True) as app:
        answer_prompt(unlock_prompt(), ["Escape"])
        app.focus()
        with Service() as service:
            app.keys("alt+s")
            assert "could not be read" in app.error_box(), "a Send with the PIN unread"
            app.press_ok()
            time.sleep(0.5)
            assert "connected" not in service.text(), "an empty PIN line went out"
        assert app.close() == 0
    lookup = subprocess.Popen(["secret-tool", "lookup", "item", "PIN"], stdout=subprocess.PIPE, text=True)
    answer_prompt(unlock_prompt(), ["t", "e", "s", "t", "Return"])
    assert lookup.communicate(timeout=20)[0] == "4821", "the saved PIN is kept"


@scenario(editions=("linux",))
def signal_while_the_keyring_asks_at_close():
    """The session ends (SIGTERM) while closing waits for the keyring's unlock prompt: the program
    ends within seconds, with the rest of the settings saved and the saved PIN kept."""
    assert LINUX
    save_pin("4821")
    lock_keyring()
    with Announcer(keep_settings=True) as app:
        unlock_prompt()
        app.view.insert(PIN, "2468")
        app.view.insert(DURATION, "3")
        subprocess.run([os.environ["X11_CLOSE_EXE"], app.window], env=env(), check=True, timeout=30)
        assert eventually(lambda: not window_shown(app), 3), "the window stayed on the screen"
        time.sleep(1)
        app.process.send_signal(signal.SIGTERM)
        assert app.process.wait(30) is not None
    values = raw_values()
    assert values["Host"] == ("sz", "localhost") and values["Duration"] == ("sz", "310"), values


@scenario(editions=("linux",))
def sender_waits_for_the_keyrings_prompt():
    """announce-send takes the saved PIN through the keyring's unlock prompt, however long the operator
    takes to answer it (here 7 s)."""
    assert LINUX
    save_pin("4821")
    lock_keyring()
    with Service() as service:
        sender = subprocess.Popen([os.environ["SENDER_EXE"], "--host", "localhost", "x"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env(), text=True)
        try:
            prompt = unlock_prompt()
            time.sleep(7)
            answer_prompt(prompt, ["t", "e", "s", "t", "Return"])
            out = sender.communicate(timeout=30)[0]
        finally:
            if sender.poll() is None:
                sender.kill()
        assert sender.returncode == 0, out
        assert service.wait_lines(2)[0] == (1, "4821"), service.text()


def restart_keyring(password="test"):
    """Ends the session's keyring daemon and starts a new one, unlocked with the session's password as
    a logout and login do (or, without one, with its login keyring locked); returns when the new one
    serves the Secret Service."""
    old = keyring_daemon()
    os.kill(old, signal.SIGTERM)
    wait_until(lambda: not os.path.exists(f"/proc/{old}"), 10, "the keyring daemon to end")
    if password is None:
        subprocess.run("gnome-keyring-daemon --daemonize --components=secrets > /dev/null", shell=True, check=True,
                       timeout=30)
    else:
        subprocess.run(f"printf {password} | gnome-keyring-daemon --unlock --components=secrets > /dev/null",
                       shell=True, check=True, timeout=30)

    def serving():
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                            "org.freedesktop.secrets"], capture_output=True, text=True, timeout=10)
        return "true" in r.stdout
    wait_until(serving, 10, "the new keyring daemon")


@scenario(editions=("linux", "wayland"))
def pin_outlives_a_keyring_restart():
    """The PIN is kept in the keyring's default collection, which the daemon writes to disk, so it
    outlives the daemon (a logout, a restart), unlike its session collection."""
    assert LINUX
    with Announcer() as app:
        type_settings(app, "localhost", "10")
        app.keys("shift+Tab", "shift+Tab")
        app.type("4821")
        assert app.close() == 0
    restart_keyring()
    with Announcer(keep_settings=True) as app:
        assert eventually(lambda: app.text(PIN) == "****"), app.text(PIN)
        assert sent_pin(app) == "4821"
        assert app.close() == 0


@scenario(editions=("linux",), environment={"NO_KEYRING": "1"})
def keyring_pin_without_a_keyring_sends_nothing():
    """Settings that keep the PIN in the keyring, and no keyring to ask (stopped, or never started in
    this session): a Send puts no empty PIN line in the PIN's place. Nothing goes out, the error box
    says to type the PIN, and the saved PIN stays where it is for a session that has its keyring."""
    forget_settings()
    os.makedirs(os.path.dirname(settings_file()), exist_ok=True)
    kept = f"PIN=binary:{b'secret-service:PIN'.hex()}"  # what the settings hold of a PIN in the keyring
    with open(settings_file(), "w") as f:
        f.write(f"Host=sz:localhost\n{kept}\nDuration=sz:25\nTop=dword:120\nLeft=dword:150\n")
    with Service() as service, Announcer(keep_settings=True) as app:
        assert eventually(lambda: app.text(HOST) == "localhost" and app.text(DURATION) == "25")
        app.keys("alt+s")
        assert app.error_box() == ("The saved PIN could not be read from the keyring. Unlock the keyring, or type the "
                                   "PIN into the Pin Number box, and press Send again.")
        app.press_ok()
        time.sleep(1.0)
        assert service.lines() == [] and "connected from" not in service.text(), service.text()
        assert app.close() == 0
    assert kept in open(settings_file()).read().splitlines(), "the saved PIN was dropped"


@scenario(editions=("linux",), environment={"NO_KEYRING": "1"})
def error_at_the_session_end_goes_to_standard_error():
    """What saving reports when the session ends (here: a typed PIN with no keyring to keep it) goes to
    standard error, not into an error box, which would hold the end of the session up: the program
    ends at once, with the rest saved."""
    with Announcer() as app:
        app.type("stage-pc")
        app.keys("Tab")
        app.type("4821")
        assert eventually(lambda: app.text(HOST) == "stage-pc" and len(app.text(PIN)) == 4)
        app.process.send_signal(signal.SIGTERM)
        assert app.process.wait(10) == 0, "the session's end was held up"
        assert "Failed to set data for 'PIN'" in app.output(), app.output()
    values = raw_values()
    assert values["Host"] == ("sz", "stage-pc") and "PIN" not in values, values


def close_through_error_box(app):
    """Closes the window; saving reports the PIN it could not keep, and the program then ends."""
    app.focus()
    xdotool("key", "alt+F4")
    assert app.error_box(timeout=30) == "Failed to set data for 'PIN'"
    app.press_ok()
    assert app.process.wait(20) == 0


if __name__ == "__main__":
    run()
