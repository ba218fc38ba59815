#!/usr/bin/env python3
"""Takes the README's see-through picture for the Linux edition on the screen the harness drives
(ANNOUNCER_EDITION linux: an X screen; wayland: sway, or with COMPOSITOR GNOME's mutter or KDE's KWin):
the window filled in and ticked see-through over a blue window, written as a PNG to OUT.
scripts/screenshot.sh runs it.
    see_through_shot.py OUT"""
import os
import subprocess
import sys
import tempfile
import time

from harness import (Announcer, COMPOSITOR, SWAY, TOGGLE, WAYLAND, env, eventually, other_program, sway_window)


def mutter_screen(out):
    """The whole screen of a headless mutter, from a screen cast of its monitor (PipeWire)."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def proxy(path, interface):
        return Gio.DBusProxy.new_sync(bus, 0, None, "org.gnome.Mutter.ScreenCast", path, interface, None)
    cast = proxy("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast")
    path = cast.call_sync("CreateSession", GLib.Variant("(a{sv})", ({},)), 0, -1, None).unpack()[0]
    session = proxy(path, "org.gnome.Mutter.ScreenCast.Session")
    stream = proxy(session.call_sync("RecordMonitor", GLib.Variant("(sa{sv})", ("", {})), 0, -1, None).unpack()[0],
                   "org.gnome.Mutter.ScreenCast.Stream")
    node = []
    stream.connect("g-signal", lambda _p, _s, name, values: node.append(values.unpack()[0])
                   if name == "PipeWireStreamAdded" else None)
    session.call_sync("Start", None, 0, -1, None)
    deadline = time.monotonic() + 10
    while not node and time.monotonic() < deadline:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.01)
    subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={node[0]}", "num-buffers=1", "!", "videoconvert", "!",
                    "pngenc", "!", "filesink", f"location={out}"], check=True, timeout=60, capture_output=True)
    session.call_sync("Stop", None, 0, -1, None)


def main():
    out = sys.argv[1]
    with tempfile.NamedTemporaryFile(prefix="clicks-") as clicks:
        catcher = other_program(clicks.name)
        try:
            with Announcer() as app:
                app.type("stage-pc")
                app.keys("Tab")
                app.type("1234")
                app.keys("Tab", "Down", "Tab")
                app.type("25")
                app.keys("Tab")
                app.type("Doors open at eight")
                app.view.press(TOGGLE)
                assert eventually(lambda: app.checked(TOGGLE))
                if COMPOSITOR in ("mutter", "kwin"):
                    # The whole screen (no client is told where its window is), cut to where the window
                    # stands: mutter puts a new window at (50, 50), KWin centres it on its 1024x768 output.
                    time.sleep(1.0)
                    if COMPOSITOR == "mutter":
                        mutter_screen(out)
                        crop = "278x316+34+34"
                    else:
                        subprocess.run(["import", "-display", os.environ["KWIN_X11_DISPLAY"], "-window", "root", out],
                                       check=True, timeout=30)
                        crop = "278x315+373+226"
                    subprocess.run(["convert", out, "-crop", crop, "+repage", out], check=True, timeout=30)
                elif WAYLAND:  # the frame sway draws, too
                    rect = sway_window(app.window)["rect"]
                    deco = sway_window(app.window)["deco_rect"]
                    x, y, w, h = rect["x"], rect["y"] - deco["height"], rect["width"], rect["height"] + deco["height"]
                    subprocess.run(["grim", "-g", f"{x},{y} {w}x{h}", out], check=True, timeout=30)
                else:
                    x, y = app.origin()
                    w, h = app.client_size()
                    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", out],
                                   env=env(), check=True, timeout=30)
                assert app.close() == 0
        finally:
            catcher.kill()
            catcher.wait(10)
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
