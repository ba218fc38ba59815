#!/usr/bin/env python3
"""See-through mode on the real screen: with a blue window behind ours, ticking the corner box must
show blue exactly where ours was grey (0xA4A0A0: red 160, green 160, blue 164), keep everything else,
let clicks on grey through, and unticking must bring the grey back at once. Both editions: layered
windows under Wine, the X Shape extension on Linux's plain X screen, and with a compositing manager the
grey drawn transparent with an input shape of the rest."""
import os
import subprocess
import tempfile

from harness import (Announcer, CAPTION, DURATION, EDITION_HERE, LINUX, PULSATING, TOGGLE, env, eventually,
                     input_regions, other_program, private_screen, probe, run, scenario, wait_until)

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


def settled_pixels(app):
    """The client area in the screen's pixels once two looks in a row agree (drawing done)."""
    shots = [None]

    def same_twice():
        shots.append(app.device_pixels())
        return shots[-1] == shots[-2]
    assert eventually(same_twice), "the window never stopped changing"
    return shots[-1]


@scenario(editions=("linux", "wayland"))
def crisp_at_twice_the_scale():
    """At a scale of 2 (on X, GTK's GDK_SCALE; on Wayland the output's scale, as a high-density screen
    has it) the window is its design at twice the size in the screen's own pixels, and drawn there, not
    stretched: each pixel of the picture a 2x2 square of its colour, the labels' text in no colour it
    lacks at scale 1 (a stretched drawing blends). On Wayland, a window that meets the scale while open
    (moved to a denser monitor) is drawn anew as one started there. See-through follows the scale: the
    grey shows what is behind, the controls stay."""
    shots = {}
    try:
        for scale in (1, 2):
            with Announcer(extra_env=dict(EDITION_HERE.at_scale(scale), WAYLAND_DEBUG="1")) as app:
                shots[scale] = settled_pixels(app)
                if scale == 1 and EDITION_HERE.scale_live(2):
                    shots["moved"] = settled_pixels(app)
                    EDITION_HERE.scale_live(1)
                if scale == 2:
                    app.view.press(TOGGLE)
                    assert eventually(lambda: app.checked(TOGGLE))
                    grey_spot, send = (10, 128), (238, 400)  # (5, 64) and the Send button's middle, doubled

                    def see_through_shows():
                        seen = app.device_pixels()[2]
                        return seen[grey_spot] != GREY and seen[send] == shots[2][2][send]
                    assert eventually(see_through_shows), "the grey does not show what is behind at scale 2"
                    # On Wayland the input region is in the surface's coordinates, which do not scale.
                    regions = [r for r in input_regions(app.output()) if r]
                    if regions:
                        w1, h1 = shots[1][:2]
                        assert all(x + w <= w1 and y + h <= h1 for x, y, w, h in regions[-1]), \
                            f"an input region past the {w1}x{h1} window: {regions[-1][-3:]}"
                        assert any(x <= 240 < x + w and y <= 240 < y + h for x, y, w, h in regions[-1]), \
                            "the check box takes no clicks"
                assert app.close() == 0
    finally:
        EDITION_HERE.at_scale(1)
    (w1, h1, one), (w2, h2, two) = shots[1], shots[2]
    assert (w2, h2) == (2 * w1, 2 * h1), f"{w2}x{h2} at scale 2, {w1}x{h1} at scale 1"
    picture = SURFACES["Image1"]
    stretched = [(x, y) for x in range(picture[0], picture[0] + picture[2]) for y in range(picture[1], picture[1] + picture[3])
                 if any(two[(2 * x + dx, 2 * y + dy)] != one[(x, y)] for dx in (0, 1) for dy in (0, 1))]
    assert not stretched, f"{len(stretched)} of the picture's pixels are not 2x2 squares of their colour"
    if "moved" in shots:
        moved = shots["moved"][2]
        redrawn = [p for p in two if inside((p[0] // 2, p[1] // 2), picture) and moved.get(p) != two[p]]
        assert shots["moved"][:2] == (w2, h2) and not redrawn, \
            f"moved to scale 2, {len(redrawn)} of the picture's pixels differ from a start there"
    label = SURFACES["Label4"]
    at_one = {c for p, c in one.items() if inside(p, label)}
    at_two = {c for (x, y), c in two.items() if inside((x // 2, y // 2), label)}
    assert at_two <= at_one, f"the label's text blends at scale 2: {sorted(at_two - at_one)[:5]}"
    assert len(at_one) >= 2, "no text in the label's place"


if __name__ == "__main__":
    run()
