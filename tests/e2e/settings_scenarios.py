#!/usr/bin/env python3
"""Settings across restarts: what the first run stores (read raw from the registry after exit) and
what the second run shows."""
import re

from harness import eventually, CAPTION, DURATION, HOST, PIN, Announcer, probe, wine

KEY = r"HKCU\Software\quorvel\HalvaneAnnouncer"


def raw_values():
    """name -> (type, data) as `reg query` prints them."""
    rc, text = wine("reg", "query", KEY)
    assert rc == 0, text
    values = {}
    for line in text.splitlines():
        m = re.match(r"\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3).strip())
    return values


def settings_survive_restart():
    with Announcer() as app:
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("", "", "10")), "first run: designed texts"
        app.type("stage-pc")
        app.keys("Tab")
        app.type("4821")
        app.keys("Tab", "Tab")
        app.type("25")
        position = probe("window", CAPTION)[1]
        assert app.close() == 0

    values = raw_values()
    assert {n: t for n, (t, _) in values.items()} == {
        "Host": "REG_SZ", "PIN": "REG_BINARY", "Duration": "REG_SZ", "Top": "REG_DWORD", "Left": "REG_DWORD"}, values
    assert values["Host"][1] == "stage-pc" and values["Duration"][1] == "25", values
    pin_hex = values["PIN"][1].upper()
    assert len(pin_hex) > 40, "protected data, not a few bytes"
    for clear in ("4821", "4\x008\x002\x001"):
        assert clear.encode("latin-1").hex().upper() not in pin_hex, "the PIN is in the clear"
    left, top = (int(v, 16) for v in (values["Left"][1], values["Top"][1]))
    assert f"{left} {top}" == position, (left, top, position)

    with Announcer(keep_settings=True) as app:
        assert eventually(lambda: (app.text(HOST), app.text(PIN), app.text(DURATION)) == ("stage-pc", "4821", "25"))
        assert eventually(lambda: app.focused() == HOST and app.selection(HOST) == (0, 8)), "at start: host focused, all selected"
        assert probe("window", CAPTION)[1] == position
        app.keys("Tab", "Tab", "Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.keys("Up")
        assert eventually(lambda: app.text(DURATION) == "26"), "the spin arrows step on from the loaded duration"
        assert app.close() == 0


if __name__ == "__main__":
    import harness
    harness.run({"settings_survive_restart": settings_survive_restart})
