#!/usr/bin/env python3
"""See-through mode on the real screen: with a blue window behind ours, ticking the corner box must
show blue exactly where ours was grey (0xA4A0A0: red 160, green 160, blue 164), keep everything else,
let clicks on grey through, and unticking must bring the grey back at once. Both editions: layered
windows under Wine, the X Shape extension on Linux's plain X screen, and with a compositing manager the
grey drawn transparent with an input shape of the rest."""
import os
import subprocess
import tempfile

from harness import (Announcer, CAPTION, DURATION, LINUX, PULSATING, TOGGLE, env, eventually, other_program,
                     private_screen, probe, run, scenario, wait_until)

GREY = (160, 160, 164)
BLUE = (0, 0, 255)
LAYERED = 0x80000
# Client rectangles whose background must be the key colour: labels, radio buttons, picture, check box.
SURFACES = {"Label4": (44, 4, 31, 13), "Label2": (16, 56, 102, 13), "Pulsating": (16, 72, 73, 17),
            "Scrolling": (16, 88, 65, 17), "Image1": (4, 4, 32, 32), "btnToggle": (232, 232, 14, 15),
            "Label6": (36, 232, 150, 13)}


def client_pixels(app):
    """{(x, y): (r, g, b)} of the window's client area, from a screenshot of the whole screen."""
    x, y = app.origin()
    w, h = app.client_size()
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], env=env(), capture_output=True, timeout=30, check=True).stdout
    assert len(raw) == w * h * 3, (len(raw), w, h)
    return {(i % w, i // w): tuple(raw[3 * i:3 * i + 3]) for i in range(w * h)}


def inside(point, rect):
    x, y = point
    left, top, width, height = rect
    return left <= x < left + width and top <= y < top + height


def keyed(app):
    """Whether the window lets what is behind it show through its grey: layered with a colour key on
    Windows, cut to a shape (the X Shape extension) on Linux."""
    if LINUX:
        shape = subprocess.run(["xwininfo", "-id", app.window, "-shape"], env=env(), capture_output=True, text=True,
                               timeout=30, check=True).stdout
        return "Window shape extents" in shape
    return int(probe("exstyle", CAPTION)[1], 16) & LAYERED != 0


@scenario()
def see_through():
    clicks = tempfile.NamedTemporaryFile(prefix="clicks-", delete=False)
    catcher = other_program(clicks.name)
    try:
        with Announcer() as app:
            assert not keyed(app) and not app.checked(TOGGLE), "starts opaque"
            # The focus on the box first (Shift+Tab wraps round to it), so that ticking it changes
            # no focus marks elsewhere.
            app.keys("shift+Tab")
            assert eventually(lambda: app.focused() == TOGGLE)
            opaque = {}

            def drawn():
                # Two screenshots alike: a busy machine may still be drawing the boxes' texts and
                # focus marks, and what is kept is compared with this picture.
                before = dict(opaque)
                opaque.clear()
                opaque.update(client_pixels(app))
                return opaque == before and sum(1 for c in opaque.values() if c == GREY) > len(opaque) // 2
            assert eventually(drawn), "the background is the key colour"
            grey = {p for p, c in opaque.items() if c == GREY}
            for name, rect in SURFACES.items():
                colours = [c for p, c in opaque.items() if inside(p, rect)]
                most = max(set(colours), key=colours.count)
                if name == "btnToggle":  # mostly its white box: the strip around it must be grey
                    assert colours.count(GREY) >= 20 and most != GREY, f"{name}: {colours.count(GREY)} grey pixels"
                else:
                    assert most == GREY, f"{name} stands on {most}, not on the key colour"

            app.click(236, 239)  # tick the box
            assert eventually(lambda: app.checked(TOGGLE)) and keyed(app)
            kept = [p for p in opaque if p not in grey and not inside(p, SURFACES["btnToggle"])]
            counts = []

            def see_through_shows():
                # A busy machine can take a while to draw the window anew: looked at until it has.
                seen = client_pixels(app)
                counts[:] = [sum(1 for p in grey if seen[p] == BLUE), sum(1 for p in kept if seen[p] == opaque[p])]
                return counts[0] >= 0.99 * len(grey) and counts[1] >= 0.98 * len(kept)
            assert eventually(see_through_shows), \
                f"{counts[0]} of {len(grey)} grey pixels show what is behind, {counts[1]} of {len(kept)} others kept"

            # A focus ring moving over the grey: what is see-through follows every redraw.
            app.keys("Tab", "Tab", "Tab")  # from the box round to the selected radio button
            assert eventually(lambda: app.focused() == PULSATING)
            ring = []

            def ring_shows():
                ringed = client_pixels(app)
                ring[:] = [p for p in grey if inside(p, SURFACES["Pulsating"]) and ringed[p] != BLUE]
                return ring
            assert eventually(ring_shows), "the focus ring drawn over the grey shows"
            app.keys("Tab")  # on to the duration box: the ring goes
            assert eventually(lambda: app.focused() == DURATION)
            assert eventually(lambda: all(client_pixels(app)[p] == BLUE for p in ring)), \
                "where the ring was, the window behind shows again"

            app.click(5, 64)  # a grey spot: the click goes to the window behind
            wait_until(lambda: open(clicks.name).read().count("click") == 1, 5, "the click behind")
            x, y = app.origin()
            expected = ["click", str(x + 5), str(y + 64)]
            assert open(clicks.name).read().split() == expected, open(clicks.name).read()

            app.click(236, 239)  # the box is still there to untick
            assert eventually(lambda: not app.checked(TOGGLE)) and not keyed(app)
            assert eventually(lambda: all(c == GREY for p, c in client_pixels(app).items() if p in grey)), \
                "the grey is back"
            assert app.close() == 0

        with Announcer() as app:
            assert not keyed(app) and not app.checked(TOGGLE), "a restart starts opaque"
            assert app.close() == 0
    finally:
        catcher.kill()
        catcher.wait(10)
        os.unlink(clicks.name)


def composited():
    """Whether a compositing manager runs on the screen, as GTK sees it."""
    check = "import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk; " \
            "print(Gdk.Screen.get_default().is_composited())"
    return subprocess.run(["/usr/bin/python3", "-c", check], env=env(), capture_output=True, text=True,
                          timeout=30).stdout.strip() == "True"


@scenario(editions=("linux",))
def see_through_with_a_compositing_manager():
    """On an X screen with a compositing manager (as desktops have, and as Xwayland windows are shown)
    the grey is drawn transparent instead of cut away: what is behind shows there, the rest is kept,
    clicks on the grey reach the window behind, and unticking brings the grey back."""
    clicks = tempfile.NamedTemporaryFile(prefix="clicks-", delete=False)
    with private_screen():
        manager = subprocess.Popen(["xcompmgr"], env=env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        catcher = other_program(clicks.name)
        try:
            wait_until(composited, 10, "the compositing manager")
            with Announcer() as app:
                app.keys("shift+Tab")
                assert eventually(lambda: app.focused() == TOGGLE)
                opaque = {}

                def drawn():
                    before = dict(opaque)
                    opaque.clear()
                    opaque.update(client_pixels(app))
                    return opaque == before and sum(1 for c in opaque.values() if c == GREY) > len(opaque) // 2
                assert eventually(drawn), "the background is grey"
                grey = {p for p, c in opaque.items() if c == GREY}
                kept = [p for p, c in opaque.items()
                        if max(abs(a - b) for a, b in zip(c, GREY)) > 16 and not inside(p, SURFACES["btnToggle"])]
                app.click(236, 239)
                assert eventually(lambda: app.checked(TOGGLE))
                assert not keyed(app), "drawn transparent, not cut to a shape"
                counts = []

                def see_through_shows():
                    seen = client_pixels(app)
                    counts[:] = [sum(1 for p in grey if seen[p] == BLUE), sum(1 for p in kept if seen[p] == opaque[p])]
                    return counts[0] >= 0.99 * len(grey) and counts[1] >= 0.97 * len(kept)
                assert eventually(see_through_shows), \
                    f"{counts[0]} of {len(grey)} grey pixels show what is behind, {counts[1]} of {len(kept)} others kept"
                app.click(5, 64)  # a grey spot: the click goes to the window behind
                wait_until(lambda: open(clicks.name).read().count("click") == 1, 5, "the click behind")
                app.click(236, 239)
                assert eventually(lambda: not app.checked(TOGGLE))
                assert eventually(lambda: all(c == GREY for p, c in client_pixels(app).items() if p in grey)), \
                    "the grey is back"
                assert app.close() == 0
        finally:
            catcher.kill()
            catcher.wait(10)
            manager.kill()
            manager.wait(10)
            os.unlink(clicks.name)


if __name__ == "__main__":
    run()
