#!/usr/bin/env python3
"""A Send that waits: for a sign that is switched off (a connect nobody answers) or for a resolver
that never answers or answers late. The window stays alive meanwhile, every key typed is kept for
after the Send, Escape cancels, a close request ends the program with the settings saved, and left
alone the wait ends at the limit with the error box. Run with the tests' resolv.conf (see tests/CMakeLists.txt);
the same scenarios drive both editions (see harness.py)."""
import signal
import time

from harness import (Announcer, CAPTION, LINUX, MESSAGE, SEP, WAYLAND, Resolver, Service, SilentHost, eventually, probe, run, scenario,
                     wine, x11_ping, xdotool)
from settings_scenarios import raw_values, type_settings

TIMED_OUT = "Socket Error # 10060\nConnection timed out."


def assert_alive(app, long_wait=False):
    """The window answers the desktop as an idle one does: the window manager's ping and, on Windows,
    another program's message."""
    if WAYLAND:
        # No client may ping another's window there: the accessibility tree asks the program instead.
        started = time.monotonic()
        app.text(MESSAGE)
        assert time.monotonic() - started < 5, "the program answers no screen reader"
        return
    answers = x11_ping(app.window, 1, timeout_ms=1000)
    assert answers[0] is not None, "no answer to the window manager's ping within 1 s"
    if not LINUX:
        rc, took = probe("ping", CAPTION)
        assert rc == 0, f"no answer to another program's message: {took}"
        if long_wait:
            assert probe("hung", CAPTION)[1] == "0", "the system counts the window as not responding"


def start_send(app, host, message, then_type=None, key_delay=25):
    """Types the host and the message and presses Send (Alt+S); `then_type` is typed by the same
    xdotool run straight after the press, so that it comes within the press's first half second
    however busy the machine. The time just before the press."""
    app.type(host)
    app.keys("Tab", "Tab", "Tab", "Tab")
    app.type(message)
    started = time.monotonic()
    xdotool("key", "alt+s", *(["type", "--delay", key_delay, then_type] if then_type else []))
    return started


@scenario(editions=("windows", "linux", "wayland"), resolver=True)
def escape_cancels_a_wait():
    """Alive during the wait; keys typed once it shows busy are kept; Escape ends the wait at once
    without an error box, the message kept, what was typed on a row of its own after it, the focus in
    the message box after it; the next Send connects anew."""
    silent = SilentHost()
    try:
        with Announcer() as app:
            start_send(app, "localhost", "Hold on")
            time.sleep(1.0)  # past the moment the window shows busy
            assert_alive(app)
            app.type("xyz")
            app.keys("Escape")
            app.type("!")
            assert eventually(lambda: app.text(MESSAGE) == "Hold on\nxyz!"), repr(app.text(MESSAGE))
            assert app.focused() == MESSAGE and app.no_error_box()
            silent.stop()
            with Service() as service:
                app.keys("alt+s")
                lines = service.wait_lines(2)
                assert lines == [(1, ""), (1, f"announce(0,10,[Hold on{SEP}xyz!])")], lines
            assert app.close() == 0
    finally:
        silent.stop()


SENTENCE = "Doors open at eight, mind the step"


@scenario(editions=("windows", "linux", "wayland"), resolver=True)
def typing_during_a_send_that_arrives():
    """A sentence typed from the press on, through a Send that waits for its host's name (the resolver
    answers after 0.3 s, or after 3 s, long past the busy pointer), arrives whole and in order in the
    emptied message box, and goes out with the next Send."""
    for delay, key_delay in ((0.3, 40), (3.0, 120)):
        with Resolver(delay=delay) as resolver, Service() as service, Announcer() as app:
            # The press and the sentence in one run of keys: typing spans the whole Send and beyond.
            start_send(app, "sign.example", "first", then_type=SENTENCE, key_delay=key_delay)
            lines = service.wait_lines(2)
            assert lines == [(1, ""), (1, "announce(0,10,[first])")], lines
            assert eventually(lambda: app.text(MESSAGE) == SENTENCE), (delay, repr(app.text(MESSAGE)))
            assert resolver.queries >= 1, "the name went to the scenario's resolver"
            app.keys("alt+s")
            lines = service.wait_lines(3)
            assert lines[2] == (1, f"announce(0,10,[{SENTENCE}])"), lines
            assert app.close() == 0


@scenario(resolver=True)
def send_clicked_during_a_long_send():
    """Typed and then clicked, long past the busy pointer, while a Send waits for its host's name: the
    click is a Send of what was typed, carried out after the running one."""
    with Resolver(delay=3.0), Service() as service, Announcer() as app:
        started = start_send(app, "sign.example", "first", then_type="second")
        x, y = app.origin()
        time.sleep(max(0.0, started + 1.5 - time.monotonic()))
        assert service.lines() == [], "the first Send ended before the click"
        xdotool("mousemove", x + 119, y + 200, "click", 1)
        lines = service.wait_lines(3, timeout=40)
        assert lines == [(1, ""), (1, "announce(0,10,[first])"), (1, "announce(0,10,[second])")], lines
        assert eventually(lambda: app.text(MESSAGE) == ""), repr(app.text(MESSAGE))
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"), resolver=True)
def close_during_a_wait():
    """Alt+F4 during a wait cancels it; the program ends as usual, with the settings saved."""
    with SilentHost(), Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab")
        app.type("42")
        app.keys("Tab")
        app.type("Not sent")
        xdotool("key", "alt+s")
        time.sleep(1.0)
        xdotool("key", "alt+F4")
        assert app.process.wait(10) == 0
    values = raw_values()
    assert values["Host"][1] == "localhost" and values["Duration"][1] == "42", values


@scenario(editions=("windows", "linux", "wayland"), resolver=True)
def cancelled_lookups_cost_nothing_later():
    """Sixteen Sends to a name the silent name server never answers, each cancelled with Escape, leave
    their lookups behind; a Send to a name the hosts file knows then still goes out at once."""
    with Resolver() as resolver, Announcer() as app:
        app.type("sign.example")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type("Later")
        for attempt in range(16):
            xdotool("key", "alt+s")
            time.sleep(0.3)
            xdotool("key", "Escape")
            time.sleep(0.2)
        assert resolver.queries >= 1, "the name went to the scenario's name server"
        assert app.no_error_box() and eventually(lambda: app.text(MESSAGE) == "Later")
        app.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
        app.type("stage.hosts.example")
        with Service() as service:
            app.keys("Return")
            lines = service.wait_lines(2)
            assert lines == [(1, ""), (1, "announce(0,10,[Later])")], lines
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"))
def session_end_during_a_wait():
    """The session ends while a Send waits (Windows: the session's end messages; Linux: SIGTERM): what
    the operator set is saved, the window's position with it, and the program ends."""
    with SilentHost(), Announcer() as app:
        type_settings(app, "localhost", "42")
        app.keys("Tab")
        app.type("Not sent")
        position = app.position()
        xdotool("key", "alt+s")
        time.sleep(1.5)
        if LINUX:
            app.process.send_signal(signal.SIGTERM)
        else:
            wine("wineboot", "--end-session", timeout=60)
        assert app.process.wait(30) is not None
    values = raw_values()
    assert values["Host"][1] == "localhost" and values["Duration"][1] == "42", values
    if WAYLAND:
        assert "Left" not in values and "Top" not in values, values
        return
    left, top = (int(values[n][1], 10 if LINUX else 16) for n in ("Left", "Top"))
    assert f"{left} {top}" == position, (left, top, position)


@scenario(editions=("windows", "linux", "wayland"), resolver=True)
def silent_resolver_ends_at_the_limit():
    """Left alone, a lookup nobody answers ends 30 s after the press with the timeout's error box; the
    window answers throughout; the message stays for another try."""
    with Resolver() as resolver, Announcer() as app:
        started = start_send(app, "sign.example", "Later")
        for at in (3, 12):
            time.sleep(max(0.0, started + at - time.monotonic()))
            assert_alive(app, long_wait=at > 5)
        text = app.error_box(timeout=90)
        took = time.monotonic() - started
        assert text == TIMED_OUT, text
        # Not before the limit (counted from the press, which comes after `started`); the resolver's
        # own time-out would be minutes.
        assert 29 <= took <= 60, took
        assert resolver.queries >= 1
        app.press_ok()
        assert eventually(lambda: app.text(MESSAGE) == "Later")
        assert app.close() == 0


if __name__ == "__main__":
    run()
