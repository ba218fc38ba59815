#!/usr/bin/env python3
"""The Linux edition on the compositors of the two most used desktops, headless (desktop-session.sh):
GNOME's mutter, where GTK draws the window's title bar and shadow itself, and KDE's KWin, which draws
them. What differs by compositor: where the see-through window takes clicks (its input region, in the
window's own coordinates, which are its surface's), and the compositor's end. The see-through box is
ticked through the accessibility tree, as a screen reader ticks it; the input region is read from the
program's protocol log (WAYLAND_DEBUG), the controls' places from the accessibility tree, both in the
surface's coordinates."""
import os
import signal

from harness import Announcer, HOST, DURATION, TOGGLE, eventually, input_regions, run, scenario
from settings_scenarios import raw_values

DESKTOPS = ("mutter", "kwin")


def window_geometry(log):
    """The window's place in its surface, past the shadows (xdg_surface.set_window_geometry), as last
    set; the whole surface where it sets none."""
    found = [line for line in log.splitlines() if ".set_window_geometry(" in line and "-> xdg_surface@" in line]
    if not found:
        return None
    return tuple(int(v) for v in found[-1].split(".set_window_geometry(")[1].rstrip(")").split(", "))


def covers(region, x, y):
    return any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in region)


@scenario(editions=DESKTOPS)
def see_through_takes_clicks_where_it_should():
    """Ticked, the window's input region (in its surface's coordinates) holds the check box and the
    boxes, not the grey between them; where GTK draws the title bar (GNOME), that takes clicks too, so
    the window can still be moved and closed; unticked, the grey takes clicks again."""
    with Announcer(extra_env={"WAYLAND_DEBUG": "1"}) as app:
        view = app.view
        box = view._extents(view.control(TOGGLE))
        host = view._extents(view.control(HOST))
        # The client area's corner in the surface: the check box stands at (232, 232) in the design.
        left, top = box[0] - 232, box[1] - 232
        view.press(TOGGLE)
        assert eventually(lambda: view.checked(TOGGLE)), "the box was not ticked"
        # Ticking is seen at once; the region follows at the next drawing, after the one GTK set for its
        # shadows alone, which is still the last for a moment.
        def grey_passes_clicks():
            last = input_regions(app.output())[-1:]
            return bool(last and last[0]) and not covers(last[0], left + 5, top + 64)
        eventually(grey_passes_clicks)
        region = input_regions(app.output())[-1]
        assert region, "no input region set"
        assert covers(region, box[0] + box[2] // 2, box[1] + box[3] // 2), \
            f"the check box at {box} takes no clicks: region {region[:8]}..."
        assert covers(region, host[0] + host[2] // 2, host[1] + host[3] // 2), f"the host box at {host} takes no clicks"
        assert not covers(region, left + 5, top + 64), f"the grey at ({left + 5}, {top + 64}) still takes clicks"
        geometry = window_geometry(app.output())
        if geometry and top > geometry[1]:
            # A title bar of GTK's own, between the window's top and the client area.
            assert covers(region, left + 120, (geometry[1] + top) // 2), "the title bar GTK draws takes no clicks"
        view.press(TOGGLE)
        assert eventually(lambda: not view.checked(TOGGLE))
        # The whole window again: no region of the program's (or, where GTK draws the shadow, GTK's own
        # without it), so the grey takes clicks again.
        def grey_takes_clicks():
            last = input_regions(app.output())[-1]
            return last is None or covers(last, left + 5, top + 64)
        assert eventually(grey_takes_clicks), "the grey takes no clicks again"
        assert app.close() == 0


@scenario(editions=DESKTOPS)
def compositor_end_saves():
    """The compositor going away (the desktop session ending under the program) ends the program at
    once, with what the operator set saved."""
    with Announcer() as app:
        app.view.insert(HOST, "foyer-pc")
        app.view.control(DURATION).queryEditableText().setTextContents("55")
        assert eventually(lambda: app.text(HOST) == "foyer-pc" and app.text(DURATION) == "55")
        os.kill(int(os.environ["COMPOSITOR_PID"]), signal.SIGKILL)
        assert app.process.wait(10) == 1, "the program ends when its display goes"
        assert "the display is gone" in app.output(), app.output()
    values = raw_values()
    assert values["Host"][1] == "foyer-pc" and values["Duration"][1] == "55", values


if __name__ == "__main__":
    run()
