#!/usr/bin/env python3
"""The main window as an operator uses it: typing, keys, Send, the error box, the idle cut-off.
The same scenarios drive both editions (see harness.py)."""
import os
import time

import subprocess

from harness import (Announcer, ClosingService, RefusingService, x11_ping, DURATION, LINUX, HOST, MESSAGE, PIN, PULSATING, SCROLLING, SEND, SEP,
                     Service, TOGGLE, env, eventually, other_program, run, scenario, wait_until, xdotool)
from settings_scenarios import raw_values


def shown_pin(pin):
    """The PIN box's text as read from outside: a screen reader gets only the mask characters."""
    return "*" * len(pin) if LINUX else pin


@scenario(editions=("windows", "linux", "wayland"))
def full_announcement():
    """Host, PIN, Scrolling by arrow key, duration 25 and two lines arrive as the PIN line and the command."""
    with Service() as service, Announcer() as app:
        assert eventually(lambda: app.focused() == HOST)
        app.type("localhost")
        app.keys("Tab")
        app.type("123456")
        assert eventually(lambda: app.text(PIN) == shown_pin("1234")), "a fifth PIN character is refused"
        app.keys("Tab")
        assert eventually(lambda: app.focused() == PULSATING and app.checked(PULSATING))
        app.keys("Down")
        assert eventually(lambda: app.focused() == SCROLLING and app.checked(SCROLLING) and not app.checked(PULSATING))
        app.keys("Tab")
        assert eventually(lambda: app.focused() == DURATION and app.selection(DURATION) == (0, 2)), "entered by Tab: all selected"
        app.type("2519")
        assert eventually(lambda: app.text(DURATION) == "251"), "a fourth duration character is refused"
        app.keys("BackSpace")
        app.keys("Tab")
        app.type("Welcome")
        app.keys("Return")
        app.type("Doors open at eight")
        app.keys("Tab")  # onto the Send button: the Send starts from another control than the message box
        assert eventually(lambda: app.focused() == SEND)
        app.keys("Return")
        lines = service.wait_lines(2)
        assert lines == [(1, "1234"), (1, f"announce(1,25,[Welcome{SEP}Doors open at eight])")], lines
        assert eventually(lambda: app.text(MESSAGE) == "" and app.focused() == MESSAGE), "emptied and focused"
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"))
def keys_that_send():
    """Enter sends from every control but the message box; Alt+S anywhere; plain S on the button and
    a radio button. All on one connection with one PIN line."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("shift+Return", "ctrl+Return")  # Enter with Shift or Ctrl held does not send
        time.sleep(0.5)
        assert service.lines() == [], service.text()
        app.keys("Return")  # in the host box
        service.wait_lines(2)
        assert eventually(lambda: app.focused() == MESSAGE)
        app.type("one")
        app.keys("Return")  # in the message box: a new line only
        app.type("two")
        time.sleep(0.5)
        assert len(service.lines()) == 2 and app.text(MESSAGE) == "one\ntwo"
        app.keys("shift+Tab", "shift+Tab", "shift+Tab")
        assert eventually(lambda: app.focused() == PIN)
        app.keys("Return")  # in the PIN box
        service.wait_lines(3)
        app.keys("shift+Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.keys("Return")  # in the duration box
        service.wait_lines(4)
        app.keys("Tab")
        assert eventually(lambda: app.focused() == SEND)
        app.type("s")  # plain S on the Send button
        service.wait_lines(5)
        app.keys("shift+Tab", "shift+Tab")
        assert eventually(lambda: app.focused() == PULSATING)
        app.type("s")  # plain S on a radio button
        service.wait_lines(6)
        app.type("three")
        app.keys("alt+s")  # Alt+S in the message box
        lines = service.wait_lines(7)
        expected = [(1, ""), (1, "announce(0,10,[])"), (1, f"announce(0,10,[one{SEP}two])")] + \
                   [(1, "announce(0,10,[])")] * 3 + [(1, "announce(0,10,[three])")]
        assert lines == expected, lines
        assert app.close() == 0


@scenario()
def failed_send_keeps_the_message():
    """A refused connect shows the socket error in the error box; the message stays for another try."""
    with Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type("Keep me")
        app.keys("alt+s")
        assert app.error_box() == "Socket Error # 10061\nConnection refused."
        if LINUX:
            assert app.view.error_icon(), "the error box shows the error icon"
            assert app.view.error_caption() == "Halvane Announcer"
        xdotool("mousemove", 1000, 740)  # off the window: no focus that follows the pointer helps
        app.press_ok()
        wait_until(app.no_error_box, 5, "the error box to close")
        assert eventually(lambda: xdotool("getwindowfocus", check=False) == app.window), "the keyboard is back"
        assert eventually(lambda: app.text(MESSAGE) == "Keep me" and app.focused() == MESSAGE)
        with Service() as service:
            app.keys("alt+s")
            lines = service.wait_lines(2)
            assert lines == [(1, ""), (1, "announce(0,10,[Keep me])")], lines
        assert app.close() == 0
        # A screen reader read the box: closing it must not upset the toolkit.
        assert "CRITICAL" not in app.output(), app.output()


@scenario(editions=("windows", "linux", "wayland"))
def long_paragraph_goes_as_shown_rows():
    """A paragraph the box wraps (and scrolls) goes out as its rows, joined with the separator."""
    paragraph = ("The doors to the main hall open at eight o'clock and the show starts at nine sharp, "
                 "so please take your seats early; the bar closes during the first half and opens again "
                 "at the interval, which lasts twenty minutes.")
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type(paragraph)
        app.keys("Return")
        app.type("End")
        app.keys("alt+s")
        command = service.wait_lines(2)[1][1]
        assert command.startswith("announce(0,10,[") and command.endswith("])"), command
        rows = command[len("announce(0,10,["):-2].split(SEP)
        assert len(rows) >= 5, rows  # more rows than the box shows at once
        assert "".join(rows[:-1]) == paragraph and rows[-1] == "End", rows
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"))
def idle_cut_off():
    """Sends within 10 s share the connection; 10 s without one close it; the next opens a new one."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Return")
        service.wait_lines(2)
        time.sleep(6)
        app.keys("alt+s")
        service.wait_lines(3)
        sent = time.monotonic()
        closed = wait_until(lambda: "[1] closed" in service.text() and time.monotonic(), 40, "the cut-off")
        # 100 ticks of 100 ms, never fewer; a busy machine can only make them later.
        assert 9.5 <= closed - sent <= 25, closed - sent
        app.keys("alt+s")
        lines = service.wait_lines(5)
        assert [n for n, _ in lines] == [1, 1, 1, 2, 2] and lines[3] == (2, ""), lines
        assert app.close() == 0


@scenario()
def duration_and_focus_keys():
    """Up and Down step the duration like the spin arrows, within 1 to 200; the spin arrows too;
    arrows on the button and check box move the focus; an edit box entered by mouse keeps its caret."""
    with Announcer() as app:
        app.keys("shift+Tab")  # past the start of the tab order: round to its end
        assert eventually(lambda: app.focused() == TOGGLE)
        app.keys("Tab")  # and past the end: round to the start
        assert eventually(lambda: app.focused() == HOST)
        app.keys("Tab", "Tab", "Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.type("2")
        app.keys("Down")
        assert eventually(lambda: app.text(DURATION) == "1")
        app.keys("Down")
        assert eventually(lambda: app.text(DURATION) == "1"), "no wrap-around at the lower end"
        app.keys("shift+Tab", "Tab")  # entered again by the keyboard: all selected, so typing replaces it
        app.type("199")
        app.keys("Up")
        assert eventually(lambda: app.text(DURATION) == "200")
        app.keys("Up")
        assert eventually(lambda: app.text(DURATION) == "200"), "no wrap-around"
        app.keys("Down", "Down")
        assert eventually(lambda: app.text(DURATION) == "198")
        app.click(218, 92)  # the lower spin arrow
        assert eventually(lambda: app.text(DURATION) == "197")
        app.keys("Tab", "Tab")
        assert eventually(lambda: app.focused() == SEND)
        app.keys("Right")
        assert eventually(lambda: app.focused() == TOGGLE)
        app.keys("Left", "Left")
        assert eventually(lambda: app.focused() == MESSAGE)
        app.keys("shift+Tab", "shift+Tab")
        assert eventually(lambda: app.focused() == PULSATING)
        app.keys("Down", "Down")
        assert eventually(lambda: app.focused() == DURATION and app.checked(SCROLLING))
        app.type("42")
        app.click(60, 30)  # into the host box with the mouse
        assert eventually(lambda: app.focused() == HOST)
        app.type("x")
        app.keys("Tab", "Tab", "Tab")
        assert eventually(lambda: app.focused() == DURATION and app.selection(DURATION) == (0, 2))
        app.click(180, 86)
        start, end = app.selection(DURATION)
        assert start == end, "a click places the caret, it does not select all"
        assert app.close() == 0


@scenario()
def focus_survives_switching():
    """Switching to another program and back leaves the focus, and the caret, where they were: the
    box that gets the focus back does not select its text as one entered by the keyboard does."""
    with Announcer() as app:
        app.type("stage-pc")
        app.keys("Tab")
        app.type("12")
        assert eventually(lambda: app.focused() == PIN and app.selection(PIN) == (2, 2))
        other = other_program(os.devnull, (200, 200))
        try:
            catcher = xdotool("search", "--onlyvisible", "--name", "^Click catcher$").split()[0]
            xdotool("windowfocus", "--sync", catcher)
            time.sleep(0.5)
            assert eventually(lambda: app.focused() == 0), "the other program has the keyboard"
            app.activate()  # back without the mouse (a click would not select anyway)
            assert eventually(lambda: app.focused() == PIN), f"the focus came back where it was, not to {app.focused()}"
            assert eventually(lambda: app.selection(PIN) == (2, 2)), "the text was not selected anew"
            app.type("3")
            assert eventually(lambda: app.text(PIN) == shown_pin("123"))
        finally:
            other.kill()
            other.wait(10)
        assert app.close() == 0


def responding(check):
    """`check()`, or False while the program is too busy to answer (a long paste under way)."""
    try:
        return check()
    except Exception:  # noqa: BLE001  (the accessibility tree times out, or probe finds no window)
        return False


def paste(app, text, arrived=None):
    """Puts `text` on the clipboard (as a spreadsheet cell copies, say) and pastes it with Ctrl+V; the
    clipboard serves it until `arrived()` holds (a long text takes a while)."""
    clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"], env=env(),
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clipboard.stdin.write(text.encode())
    clipboard.stdin.close()
    time.sleep(0.3)
    try:
        app.keys("ctrl+v")
        if arrived:
            wait_until(arrived, 150, "the pasted text")
    finally:
        clipboard.kill()
        clipboard.wait(5)


@scenario()
def pasted_line_breaks_are_cut():
    """A paste into a one-line box is taken up to its first line break: nothing of it splits the command
    or the PIN line, and nothing of it is saved."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab")
        paste(app, "12\r\n34")
        assert eventually(lambda: app.text(PIN) == shown_pin("12")), app.text(PIN)
        app.keys("Tab", "Tab")
        paste(app, "25\r3")  # a lone CR is a line break too
        assert eventually(lambda: app.text(DURATION) == "25"), repr(app.text(DURATION))
        app.keys("Tab")
        # In the message box each is a row break, Unicode's own (next line, line and paragraph
        # separators) too.
        paste(app, "one\rtwo\nthree\u2028four\u2029five\u0085six")
        assert eventually(lambda: app.text(MESSAGE).startswith("one")), repr(app.text(MESSAGE))
        app.keys("alt+s")
        lines = service.wait_lines(2)
        time.sleep(0.3)
        assert service.lines() == [(1, "12"), (1, f"announce(0,25,[one{SEP}two{SEP}three{SEP}four{SEP}five{SEP}six])")], \
            service.text()
        app.keys("shift+Tab")
        app.keys("ctrl+a")
        paste(app, "30\u2028 and more")  # a line separator ends the paste into a one-line box
        assert eventually(lambda: app.text(DURATION) == "30"), repr(app.text(DURATION))
        assert app.close() == 0
    values = raw_values()
    assert values["Duration"][1] == "30", values


@scenario()
def text_the_service_cannot_take_is_refused_naming_it():
    """A character the service's code page has no byte for, pasted or typed, stays in its box as it is;
    the Send is refused with an error box that names it and the box, nothing sent, the message kept for
    another try. An e typed with a combining accent goes out as the é it is. A control character pasted
    into the duration is refused naming it."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        for entered, said in (("A\U0001F600B", "Message holds a character the service cannot take: '\U0001F600' (U+1F600)"),
                              ("\u0141\u00f3d\u017a", "Message holds characters the service cannot take: '\u0141' (U+0141), "
                                                  "'\u017a' (U+017A)")):
            app.keys("ctrl+a")
            if entered.startswith("A"):
                paste(app, entered)
            else:
                app.keys("BackSpace")
                assert eventually(lambda: app.text(MESSAGE) == ""), repr(app.text(MESSAGE))
                app.type_each(MESSAGE, entered)  # typed: the box holds what the keyboard gave
            assert eventually(lambda: app.text(MESSAGE) == entered), (repr(entered), repr(app.text(MESSAGE)))
            app.keys("alt+s")
            assert app.error_box() == said, (said, app.error_box())  # it ends in ")": no full stop added
            app.press_ok()
            assert eventually(lambda: app.text(MESSAGE) == entered), repr(app.text(MESSAGE))
        app.keys("ctrl+a")
        paste(app, "Caf\u00e9 e\u0301")
        app.keys("alt+s")
        lines = service.wait_lines(2)
        assert lines == [(1, ""), (1, "announce(0,10,[Caf\u00e9 \u00e9])")], lines
        app.keys("shift+Tab")
        app.keys("ctrl+a")
        paste(app, "1\v2")
        app.keys("alt+s")
        assert app.error_box() == "Duration holds a control character (U+000B), which would go out inside the command.", \
            app.error_box()
        app.press_ok()
        time.sleep(0.3)
        assert len(service.lines()) == 2, service.text()
        assert app.close() == 0


@scenario()
def one_press_one_send():
    """A double click on Send after typing sends once: the second click comes while the Send runs, with
    nothing typed since the first, and is dropped, never replayed against the emptied box; a later
    deliberate Send of the empty box still sends."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type("First")
        x, y = app.origin()
        xdotool("mousemove", x + 119, y + 200, "click", "--repeat", 2, "--delay", 80, 1)
        service.wait_lines(2)
        time.sleep(1.5)
        assert service.lines() == [(1, ""), (1, "announce(0,10,[First])")], service.text()
        app.keys("alt+s")
        assert service.wait_lines(3)[2] == (1, "announce(0,10,[])"), service.text()
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"))
def keys_after_a_press_mean_what_they_mean_where_they_land():
    """With the focus on Send, Enter and then a word that starts with S, typed at once: the S presses
    the button where it was typed but lands, after the Send, in the emptied message box, as text."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type("Welcome")
        app.keys("Tab")
        assert eventually(lambda: app.focused() == SEND)
        xdotool("key", "Return", "type", "--delay", 25, "Stay calm")
        lines = service.wait_lines(2)
        assert lines == [(1, ""), (1, "announce(0,10,[Welcome])")], lines
        assert eventually(lambda: app.text(MESSAGE) == "Stay calm"), repr(app.text(MESSAGE))
        app.keys("alt+s")
        assert service.wait_lines(3)[2] == (1, "announce(0,10,[Stay calm])"), service.text()
        assert app.close() == 0


QUICK_SENDS = 200


@scenario()
def quick_sends_are_each_their_own():
    """Sends typed and pressed by a script faster than they finish (12 ms between keys): each press of
    Send after typing is a Send of what was typed since the one before, in order, none merged, none
    lost."""
    with Service() as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        keys = []
        for i in range(1, QUICK_SENDS + 1):
            keys += [*f"m{i:03}", "alt+s"]
        xdotool("key", "--delay", 12, *keys)
        expected = [f"announce(0,10,[m{i:03}])" for i in range(1, QUICK_SENDS + 1)]
        arrived = eventually(lambda: len([t for _, t in service.lines() if t.startswith("announce(")]) >= QUICK_SENDS, 240)
        assert arrived, ([t for _, t in service.lines() if t not in expected], repr(app.text(MESSAGE)))
        time.sleep(1.0)
        commands = [t for _, t in service.lines() if t.startswith("announce(")]
        assert commands == expected, [c for c, e in zip(commands, expected) if c != e][:5] or len(commands)
        assert eventually(lambda: app.text(MESSAGE) == ""), repr(app.text(MESSAGE))
        assert app.close() == 0


@scenario(editions=("windows", "linux", "wayland"))
def refusing_service_is_no_send():
    """A service that ends the connection instead of taking the lines (a wrong PIN, say) is no Send:
    the error box says so, the message stays for another try, and the next Send connects afresh and
    starts with the PIN line, once."""
    for refusal in ("reset at accept", "reset after the PIN line", "close after the PIN line"):
        with Announcer() as app:
            with RefusingService(refusal) as refusing:
                app.type("localhost")
                app.keys("Tab")
                app.type("12")
                app.keys("Tab", "Tab", "Tab")
                app.type("Doors open")
                app.keys("alt+s")
                text = app.error_box()
                assert text.startswith("Socket Error # ") or text == "Connection Closed Gracefully.", (refusal, text)
                app.press_ok()
                assert refusing.connections >= 1, refusal
            assert eventually(lambda: app.text(MESSAGE) == "Doors open"), (refusal, app.text(MESSAGE))
            with Service() as service:
                app.focus()
                app.keys("alt+s")
                lines = service.wait_lines(2)
                time.sleep(0.5)
                assert service.lines() == [(1, "12"), (1, "announce(0,10,[Doors open])")], (refusal, service.text())
            assert app.close() == 0


@scenario()
def long_message_keeps_the_window_alive():
    """Reading and sending a 6 MiB message is part of the Send's wait: the window answers the desktop
    throughout (a ping every 200 ms), and the message arrives whole."""
    message = "Welcome to the hall\n" * 300000
    with ClosingService(limit=None) as service, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        paste(app, message, lambda: responding(lambda: app.text(MESSAGE, 27) == "Welcome to the hall\nWelcome"))
        xdotool("key", "alt+s")
        # Within 4 s, below the 5 s after which the desktop calls a window hung: taking the 6 MiB from the
        # box at the press is some hundred milliseconds of the window's own work, which a two-core machine
        # busy with other work stretches to seconds.
        answers = x11_ping(app.window, 25, interval_ms=200, timeout_ms=4000)
        assert all(a is not None for a in answers), f"pings not answered within 4 s: {answers}"
        wait_until(lambda: service.received, 60, "the message")
        assert service.received[0] > len(message), service.received
        assert app.close() == 0


@scenario()
def service_closing_mid_message():
    """A service that goes away while a long message is still going out gives the error box; the
    program goes on (it is not ended by SIGPIPE) and its message stays for another try."""
    message = "Welcome to the hall\n" * 300000  # 6 MB: more than the system buffers (about 4 MB)
    with ClosingService(limit=65536) as closing, Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        paste(app, message, lambda: responding(lambda: app.text(MESSAGE, 27) == "Welcome to the hall\nWelcome"))
        app.keys("alt+s")
        text = app.error_box(timeout=30)
        assert text.startswith("Socket Error # "), text
        assert closing.received == [65536], closing.received
        app.press_ok()
        wait_until(app.no_error_box, 5, "the error box to close")
        assert app.process.poll() is None, "the program is still running"
        assert eventually(lambda: responding(lambda: app.text(MESSAGE, 19) == "Welcome to the hall"))
        assert app.close() == 0


@scenario(editions=("linux",))
def drawn_and_sent_alike_in_every_locale():
    """A German and a Turkish desktop draw the window pixel for pixel as the C locale does: its texts
    are its own, and the design's font sizes reach GTK with a decimal point, not the user's comma. A
    Send there is the C locale's too: LOCALHOST is localhost also where I lowercases to a dotless ı."""
    shots = {}
    for locale in ("C", "de_DE.UTF-8", "tr_TR.UTF-8"):
        with Service() as service, Announcer(extra_env={"LANG": locale, "LC_ALL": locale}) as app:
            app.keys("Tab", "Tab", "Tab", "Tab", "Tab")  # onto the Send button: no blinking caret
            assert eventually(lambda: app.focused() == SEND)
            time.sleep(0.5)
            shots[locale] = app.screenshot()
            app.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
            app.type("LOCALHOST")
            app.keys("Tab", "Tab", "Tab", "Tab")
            app.type("Fin 2,5")
            app.keys("alt+s")
            lines = service.wait_lines(2)
            assert lines == [(1, ""), (1, "announce(0,10,[Fin 2,5])")], (locale, lines)
            assert app.close() == 0
    for locale in ("de_DE.UTF-8", "tr_TR.UTF-8"):
        differ = sum(1 for at, colour in shots["C"].items() if shots[locale].get(at) != colour)
        assert differ == 0, f"{locale}: {differ} pixels differ from the C locale's window"


if __name__ == "__main__":
    run()
