#!/usr/bin/env python3
"""Takes the README's see-through picture for the Linux edition on the screen the harness drives
(ANNOUNCER_EDITION linux: an X screen; wayland: sway): the window filled in and ticked see-through
over a blue window, written as a PNG to OUT. scripts/screenshot.sh runs it.
    see_through_shot.py OUT"""
import subprocess
import sys
import tempfile

from harness import (Announcer, TOGGLE, WAYLAND, env, eventually, other_program, sway_window)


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
                if WAYLAND:  # the frame sway draws, too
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
