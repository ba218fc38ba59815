#!/usr/bin/env python3
"""Every way of changing a box lands during a Send as it does on the idle window, in order: pastes
(Ctrl+V, Shift+Insert, the middle button), dead keys and Compose, a click, text that an on-screen
keyboard puts in through the accessibility tree, and thousands of keys at once. The Send is held by a
name lookup the scenario's resolver answers late; it then goes out, or no service takes it and it
fails, and what came meanwhile lands on a row of its own after the kept message. Run with the tests'
resolv.conf (see tests/CMakeLists.txt); the same scenarios drive both editions (see harness.py)."""
import re
import subprocess
import threading
import time

from harness import (HOST, LINUX, MESSAGE, Announcer, Resolver, Service, env, eventually, run, scenario,
                     wait_until, x11_ping, xdotool)

REFUSED = "Socket Error # 10061\nConnection refused."
SLOW = 3.0  # how long the resolver takes to answer: the Send waits that long, past the busy pointer
MESSAGE_BOX = (120, 158)  # the message box's middle, in client coordinates
HOST_END = (136, 30)  # in the host box, right of what it holds


class Selections:
    """Serves `clipboard` as the clipboard (Ctrl+V, Shift+Insert) and `primary` as the primary
    selection (the middle button) while it lives, as another program that copied them would."""

    def __init__(self, clipboard, primary=None):
        self.servers = []
        for selection, text in (("clipboard", clipboard), ("primary", primary)):
            if text is None:
                continue
            server = subprocess.Popen(["xclip", "-selection", selection, "-i", "-quiet"], env=env(), stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            server.stdin.write(text.encode())
            server.stdin.close()
            self.servers.append(server)
        time.sleep(0.3)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for server in self.servers:
            server.kill()
            server.wait(5)


def prepare(app, message):
    """Types the host and the message."""
    app.type("sign.example")
    app.keys("Tab", "Tab", "Tab", "Tab")
    app.type(message)


def press_send(*then):
    """Presses Send (Alt+S); `then`, more xdotool commands, run straight after the press in the same
    xdotool run, so that they come within its first half second."""
    xdotool("key", "alt+s", *then)


def send_then(app, message, *then):
    prepare(app, message)
    press_send(*then)


def at(app, place):
    """A client position as xdotool's mousemove takes it."""
    x, y = app.origin()
    return ["mousemove", x + place[0], y + place[1]]


def failed_with_refusal(app):
    text = app.error_box(timeout=30)
    assert text == REFUSED, text
    app.press_ok()


@scenario(editions=("windows", "linux"), resolver=True)
def pastes_during_a_send_land_in_order():
    """A paste and then Alt+S during a Send that goes out: the paste is the next Send's message, never
    an empty one. During a Send that fails, every paste (Ctrl+V, Shift+Insert, on Linux the middle
    button) lands on the typed row between the keys typed around it, and an undo undoes there."""
    with Resolver(delay=SLOW), Service() as service, Selections("PASTED"), Announcer() as app:
        send_then(app, "first", "key", "ctrl+v", "key", "alt+s")
        lines = service.wait_lines(3, timeout=40)
        assert lines == [(1, ""), (1, "announce(0,10,[first])"), (1, "announce(0,10,[PASTED])")], lines
        assert eventually(lambda: app.text(MESSAGE) == ""), repr(app.text(MESSAGE))
        assert app.close() == 0
    with Resolver(delay=SLOW), Announcer() as app:
        prepare(app, "kept")
        middle = [*at(app, MESSAGE_BOX), "click", "2"] if LINUX else []
        # Served from now on: the duration box, entered by Tab, made its own selection the primary one.
        with Selections("CLIP", "PRIM"):
            press_send("key", "ctrl+v", "x", "shift+Insert", *middle, "key", "y", "z", "ctrl+z")
            failed_with_refusal(app)
        # Ctrl+Z takes back what was typed since the last paste, as the Windows box's undo does; GTK's
        # boxes have no undo.
        typed = "CLIPxCLIP" + ("PRIMyz" if LINUX else "")
        assert eventually(lambda: app.text(MESSAGE) == "kept\n" + typed), repr(app.text(MESSAGE))
        assert app.close() == 0


def bind_keysyms(*symbols):
    """Gives keys that the keyboard map leaves free these keysyms (dead keys, Compose), for the rest
    of the screen's life; the first free ones stay for the characters the harness binds."""
    keymap = subprocess.run(["xmodmap", "-pke"], env=env(), capture_output=True, text=True, timeout=30, check=True).stdout
    free = [int(m) for m in re.findall(r"^keycode +(\d+) =[ \t]*$", keymap, re.M)]
    for symbol, keycode in zip(symbols, reversed(free)):
        subprocess.run(["xmodmap", "-e", f"keycode {keycode} = {symbol} {symbol}"], env=env(), check=True,
                       capture_output=True, timeout=30)
    time.sleep(0.5)  # the program takes in the new map


@scenario(editions=("linux",), resolver=True)
def dead_keys_and_compose_during_a_send():
    """A dead key and the letter after it, and a Compose sequence, typed during a Send, make the
    characters they make on the idle window: in the emptied box after a Send that goes out, on the
    typed row after one that fails."""
    bind_keysyms("dead_acute", "Multi_key")
    composed = ["key", "dead_acute", "e", "key", "Multi_key", "apostrophe", "a"]
    with Resolver(delay=SLOW), Service() as service, Announcer() as app:
        send_then(app, "first", *composed)
        assert service.wait_lines(2, timeout=40)[1] == (1, "announce(0,10,[first])")
        assert eventually(lambda: app.text(MESSAGE) == "\u00e9\u00e1"), repr(app.text(MESSAGE))
        assert app.close() == 0
    with Resolver(delay=SLOW), Announcer() as app:
        send_then(app, "kept", *composed)
        failed_with_refusal(app)
        assert eventually(lambda: app.text(MESSAGE) == "kept\n\u00e9\u00e1"), repr(app.text(MESSAGE))
        assert app.close() == 0


@scenario(editions=("linux",), resolver=True, environment={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})
def pastes_and_compose_on_a_german_desktop():
    """The same pastes, dead keys and Compose on a German desktop, with its own Compose table."""
    pastes_during_a_send_land_in_order()
    dead_keys_and_compose_during_a_send()


@scenario(editions=("windows", "linux"), resolver=True)
def click_into_a_box_during_a_send():
    """A click into the host box in a Send's first half second, then typing: once the Send is over the
    caret stands where the click put it, as on the idle window, and the keys land there."""
    with Resolver(delay=SLOW), Service() as service, Announcer() as app:
        send_then(app, "first", *at(app, HOST_END), "click", "1", "key", "y")
        assert service.wait_lines(2, timeout=40)[1] == (1, "announce(0,10,[first])")
        assert eventually(lambda: app.text(HOST) == "sign.exampley"), repr(app.text(HOST))
        assert app.focused() == HOST and app.text(MESSAGE) == ""
        assert app.close() == 0


@scenario(editions=("linux",), resolver=True)
def text_put_in_from_outside_during_a_send():
    """Text that an on-screen keyboard puts into the message box through the accessibility tree
    during a Send is not wiped when the Send ends: after one that goes out it is the next message;
    after one that fails it stands on the typed row."""
    # The name is answered once the text is in: the Sends wait for it, however slowly a loaded machine
    # runs the scenario.
    with Resolver(held=True) as resolver, Service() as service, Announcer() as app:
        send_then(app, "first")
        time.sleep(1.0)
        app.view.insert(MESSAGE, "ATSPI")
        resolver.answer()
        assert service.wait_lines(2, timeout=40)[1] == (1, "announce(0,10,[first])")
        assert eventually(lambda: app.text(MESSAGE) == "ATSPI"), repr(app.text(MESSAGE))
        assert app.close() == 0
    with Resolver(held=True) as resolver, Announcer() as app:
        send_then(app, "kept", "key", "a", "b")
        time.sleep(1.0)
        app.view.insert(MESSAGE, "CD")
        resolver.answer()
        failed_with_refusal(app)
        assert eventually(lambda: app.text(MESSAGE) == "kept\nabCD"), repr(app.text(MESSAGE))
        assert app.close() == 0


HELD_KEYS = 4096


# Not on Wayland: its virtual keyboard types a key per 20 ms, so 4,096 would outlast a Send; the replay
# is the same code there.
@scenario(editions=("windows", "linux"), resolver=True)
def thousands_of_held_keys_replay_quickly():
    """4,096 keys typed during a long Send all land once it has gone out, quickly (the replay's cost
    grows with the keys, not with their square), and the window answers the desktop meanwhile."""
    words = ("doors open at eight " * (HELD_KEYS // 20 + 1))[:HELD_KEYS]
    # The name is answered once the keys are typed (some 6 s here), however loaded the machine.
    with Resolver(held=True) as resolver, Service() as service, Announcer() as app:
        send_then(app, "first", "type", "--delay", "1", words)
        assert service.lines() == [], "the Send ended before the keys were typed"
        resolver.answer()
        service.wait_lines(2, timeout=40)
        sent = time.monotonic()
        answers = []
        pinging = threading.Thread(target=lambda: answers.extend(x11_ping(app.window, 3, interval_ms=300, timeout_ms=2000)))
        pinging.start()
        wait_until(lambda: len(app.text(MESSAGE)) == HELD_KEYS, 60, "every key")
        took = time.monotonic() - sent
        pinging.join()
        print(f"{HELD_KEYS} held keys in the box {took:.2f} s after the Send went out", flush=True)
        # Replayed one by one into a growing box, they took 33 s on Linux; now well under one.
        assert took < 10, took
        assert all(a is not None for a in answers), f"the window answered no ping within 2 s during the replay: {answers}"
        assert app.text(MESSAGE) == words
        assert app.close() == 0


if __name__ == "__main__":
    run()
