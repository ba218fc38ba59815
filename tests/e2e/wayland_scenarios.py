#!/usr/bin/env python3
"""The Linux edition as a native client of a Wayland compositor (a headless sway, see
wayland-session.sh): its own window there, not an X11 one; keys, Send, the error box, a wait and
Escape as on X11; see-through drawn with alpha and an input region; the saved position left alone
(the compositor places windows); and the compositor's end saves what the operator set."""
import os
import signal
import tempfile
import time

from harness import (Announcer, DURATION, HOST, MESSAGE, SWAY, TOGGLE, Service, SilentHost, eventually, input_regions,
                     other_program, run, scenario, wait_until)
from seethrough_scenarios import inside
from settings_scenarios import raw_values, type_settings, write_settings

WAYLAND_ONLY = ("wayland",)
GREY = (160, 160, 164)
BLUE = (0, 0, 255)
TOGGLE_BOX = (232, 232, 14, 15)  # the see-through check box's client rectangle


def near_grey(colour):
    return max(abs(a - b) for a, b in zip(colour, GREY)) <= 16


@scenario(editions=("wayland", "mutter", "kwin"))
def native_window():
    """A window of its own on the compositor, typed into and sent from; the place an X11 session
    saved is neither used nor overwritten."""
    write_settings({"Host": "localhost", "Duration": "10", "Top": 123, "Left": 321})
    with Service() as service, Announcer(keep_settings=True) as app:
        if SWAY:  # (the desktops' compositors tell no client how a window reaches them)
            assert app.shell() == "xdg_shell", "an X11 window under Xwayland, not a Wayland one"
        assert eventually(lambda: app.focused() == HOST and app.text(HOST) == "localhost")
        app.keys("Tab")
        app.type("1234")
        app.keys("Tab", "Tab", "Tab")
        app.type("Doors open")
        app.keys("alt+s")
        lines = service.wait_lines(2)
        assert lines == [(1, "1234"), (1, "announce(0,10,[Doors open])")], lines
        assert eventually(lambda: app.text(MESSAGE) == "" and app.focused() == MESSAGE), "emptied and focused"
        app.keys("shift+Tab")
        assert eventually(lambda: app.focused() == DURATION)
        app.type("25")
        assert app.close() == 0
        assert "Gdk-" not in app.output() and "CRITICAL" not in app.output(), app.output()
    values = raw_values()
    assert values["Duration"][1] == "25", values
    assert (values["Top"][1], values["Left"][1]) == ("123", "321"), values


@scenario(editions=WAYLAND_ONLY, resolver=True)
def error_box_and_escape():
    """A refused connect shows the error box, which a screen reader can read and press; a Send to a
    host that never answers waits, and Escape ends the wait with the message kept."""
    with Announcer() as app:
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        app.type("Keep me")
        app.keys("alt+s")
        assert app.error_box() == "Socket Error # 10061\nConnection refused."
        assert app.view.error_caption() == "Halvane Announcer"
        app.press_ok()
        wait_until(app.no_error_box, 5, "the error box to close")
        assert eventually(lambda: app.text(MESSAGE) == "Keep me" and app.focused() == MESSAGE)
        with SilentHost():
            app.keys("alt+s")
            time.sleep(1.0)  # past the moment the window shows busy
            app.keys("Escape")
            assert eventually(lambda: app.text(MESSAGE) == "Keep me"), repr(app.text(MESSAGE))
            assert app.no_error_box()
        assert app.close() == 0
        # A screen reader read the box: closing it must not upset the toolkit.
        assert "CRITICAL" not in app.output(), app.output()


@scenario(editions=WAYLAND_ONLY)
def see_through():
    """Ticked, the grey shows the window behind and only the rest takes input; unticked, the grey is
    back and the whole window takes input again."""
    clicks = tempfile.NamedTemporaryFile(prefix="clicks-", delete=False)
    catcher = other_program(clicks.name)  # tiled: the whole screen, blue
    try:
        with Announcer(extra_env={"WAYLAND_DEBUG": "1"}) as app:
            app.keys("shift+Tab")
            assert eventually(lambda: app.focused() == TOGGLE)
            opaque = {}

            def settled():
                before = dict(opaque)
                opaque.clear()
                opaque.update(app.screenshot())
                return opaque == before and sum(1 for c in opaque.values() if c == GREY) > len(opaque) // 2
            assert eventually(settled), "the background is grey"
            grey = {p for p, c in opaque.items() if c == GREY}
            app.keys("space")
            assert eventually(lambda: app.checked(TOGGLE))
            # What is kept as it was: all but the grey, the themes' faint shadows drawn over it (now over
            # what is behind, as shadows are; the darker ones at the controls' edges too, about 1 %)
            # and the box that has just been ticked.
            kept = [p for p, c in opaque.items() if not near_grey(c) and not inside(p, TOGGLE_BOX)]
            counts = []

            def see_through_shows():
                seen = app.screenshot()
                counts[:] = [sum(1 for p in grey if seen[p] == BLUE), sum(1 for p in kept if seen[p] == opaque[p])]
                return counts[0] >= 0.99 * len(grey) and counts[1] >= 0.97 * len(kept)
            assert eventually(see_through_shows), \
                f"{counts[0]} of {len(grey)} grey pixels show what is behind, {counts[1]} of {len(kept)} others kept"
            assert eventually(lambda: input_regions(app.output()) and input_regions(app.output())[-1]), \
                "no input region set"
            region = input_regions(app.output())[-1]
            w, h = app.client_size()
            area = sum(rw * rh for _, _, rw, rh in region)
            assert 0 < area < 0.6 * w * h, f"the input region covers {area} of {w * h} pixels: not just the controls"

            app.keys("space")
            assert eventually(lambda: not app.checked(TOGGLE))
            assert eventually(lambda: all(c == GREY for p, c in app.screenshot().items() if p in grey)), "the grey is back"
            assert eventually(lambda: input_regions(app.output())[-1] is None), "the whole window takes input again"
            assert app.close() == 0
    finally:
        catcher.kill()
        catcher.wait(10)
        os.unlink(clicks.name)


@scenario(editions=WAYLAND_ONLY)
def compositor_end_saves():
    """The compositor going away ends the program at once, with what the operator set saved."""
    with Announcer() as app:
        type_settings(app, "foyer-pc", "55")
        os.kill(int(os.environ["COMPOSITOR_PID"]), signal.SIGKILL)
        assert app.process.wait(10) == 1, "the program ends when its display goes"
        assert "the display is gone" in app.output(), app.output()
    values = raw_values()
    assert values["Host"][1] == "foyer-pc" and values["Duration"][1] == "55", values


if __name__ == "__main__":
    run()
