#!/usr/bin/env python3
"""Ping benchmark: how long the window takes to answer "are you alive", idle, during a Send that
waits the whole 30 s limit for a host that never answers, and during the Send of a 6 MiB message
(reading its rows and sending them). Asked the way a window manager asks (_NET_WM_PING) and, on
Windows, the way another program asks (WM_NULL through SendMessageTimeout).
Run by scripts/bench-ping.sh, once per edition (see tests/e2e/harness.py for the environment)."""
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import CAPTION, LINUX, MESSAGE, Announcer, ClosingService, SilentHost, probe, x11_ping, xdotool  # noqa: E402
from window_scenarios import paste  # noqa: E402


def figures(values):
    answered = [v for v in values if v is not None]
    text = f"median {statistics.median(answered):6.1f} ms, worst {max(answered):6.1f} ms" if answered else "no answer"
    return f"{text} ({len(answered)} of {len(values)} answered)"


def program_pings(count, interval, out):
    for _ in range(count):
        rc, took = probe("ping", CAPTION)
        out.append(float(took) if rc == 0 else None)
        time.sleep(interval)


def measure(app, what):
    """Pings for about 25 s: the window manager's way and, on Windows, another program's way alongside."""
    by_program = []
    helper = None if LINUX else threading.Thread(target=program_pings, args=(40, 0.3, by_program))
    if helper:
        helper.start()
    by_window_manager = x11_ping(app.window, 50, 500, 2000)
    if helper:
        helper.join()
    print(f"  {what}: window manager's ping   {figures(by_window_manager)}")
    if by_program:
        print(f"  {what}: another program's WM_NULL {figures(by_program)}")


def main():
    with Announcer() as app:
        measure(app, "idle   ")
        with SilentHost():
            app.type("localhost")
            started = time.monotonic()
            xdotool("key", "alt+s")
            time.sleep(0.6)
            measure(app, "waiting")
            assert time.monotonic() - started < 30, "the pings outlasted the wait"
            app.error_box(timeout=40)
            app.press_ok()
        app.close()
    with ClosingService(limit=None) as service, Announcer() as app:
        message = "Welcome to the hall\n" * 330000  # 6.3 MiB
        app.type("localhost")
        app.keys("Tab", "Tab", "Tab", "Tab")
        paste(app, message, lambda: app.text(MESSAGE).startswith("Welcome to the hall\nWelcome"))
        started = time.monotonic()
        xdotool("key", "alt+s")
        answers = x11_ping(app.window, 40, 200, 2000)
        print(f"  6 MiB Send: window manager's ping every 200 ms {figures(answers)}")
        while not service.received and time.monotonic() - started < 120:
            time.sleep(0.1)
        app.close()


if __name__ == "__main__":
    main()
