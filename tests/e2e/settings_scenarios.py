#!/usr/bin/env python3
"""Settings across restarts: what the first run stores (read raw after exit: the registry under Wine,
the settings file and the keyring on Linux) and what the second run shows."""
import os
import re
import stat
import subprocess

from harness import eventually, DURATION, GTK, HOST, PIN, Announcer, Service, settings_file, wine, xdotool

KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


def raw_values():
    """name -> (type, data): as `reg query` prints them, or as the settings file holds them."""
    values = {}
    if GTK:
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
    """The PIN the window holds, as it goes on the wire (its box shows only the mask)."""
    with Service() as service:
        app.keys("alt+s")
        return service.wait_lines(2)[0][1]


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
    if GTK:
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
    assert f"{left} {top}" == position, (left, top, position)

    with Announcer(keep_settings=True) as app:
        shown_pin = "****" if GTK else "4821"
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("localhost", shown_pin, "25"))
        assert eventually(lambda: app.focused() == HOST and app.selection(HOST) == (0, 9)), "at start: host focused, all selected"
        assert app.position() == position
        app.keys("Tab", "Tab", "Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.keys("Up")
        assert eventually(lambda: app.text(DURATION) == "26"), "the spin arrows step on from the loaded duration"
        assert sent_pin(app) == "4821", "the restored PIN is the one typed"
        assert app.close() == 0


def no_keyring_saves_the_rest():
    """Without a keyring the PIN is not saved (the error box says so) and everything else is."""
    assert GTK and not os.environ.get("GNOME_KEYRING_CONTROL"), "runs without a keyring"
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
        close_through_error_box(app)


def close_through_error_box(app):
    """Closes the window; saving reports the PIN it could not keep, and the program then ends."""
    app.focus()
    xdotool("key", "alt+F4")
    assert app.error_box(timeout=30) == "Failed to set data for 'PIN'"
    app.press_ok()
    assert app.process.wait(20) == 0


if __name__ == "__main__":
    import harness
    harness.run({f.__name__: f for f in (settings_survive_restart, no_keyring_saves_the_rest)})
