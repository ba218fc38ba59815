#!/usr/bin/python3
"""Another program's window for the LINUX edition's scenarios: "Click catcher", pure blue, over the
whole screen or W x H at its top-left corner; appends "click X Y" (screen coordinates) to FILE for
every left click it receives, until killed.

    click_catcher.py FILE [W H]
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    path = sys.argv[1]
    window = Gtk.Window(title="Click catcher")
    if len(sys.argv) > 3:
        width, height = int(sys.argv[2]), int(sys.argv[3])
    else:
        area = Gdk.Display.get_default().get_monitor(0).get_geometry()
        width, height = area.width, area.height
    window.set_default_size(width, height)
    window.move(0, 0)
    blue = Gtk.CssProvider()
    blue.load_from_data(b"window { background-color: #0000ff; background-image: none; }")
    window.get_style_context().add_provider(blue, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    def clicked(_widget, event):
        if event.button == 1:
            with open(path, "a") as out:
                out.write(f"click {int(event.x_root)} {int(event.y_root)}\n")
        return True

    window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    window.connect("button-press-event", clicked)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
