#!/usr/bin/env python3
"""Start-up benchmark on a Wayland compositor (sway): starts each program RUNS times, alternating, and
prints for every start "PROGRAM MILLISECONDS KIB": the time from the start to its first window being
mapped by the compositor (sway's window "new" event), and its peak resident set (VmHWM) one second
later, when it has settled. As gtk_launch_bench does on an X screen.
    wayland_launch_bench.py RUNS PROGRAM...
"""
import json
import select
import signal
import subprocess
import sys
import time


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def measure(program):
    events = subprocess.Popen(["swaymsg", "-t", "subscribe", "-m", '["window"]'], stdout=subprocess.PIPE, text=True)
    time.sleep(0.2)  # subscribed before the start
    started = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = -1.0  # no window within 30 s
    deadline = started + 30
    while time.monotonic() < deadline:
        if not select.select([events.stdout], [], [], max(0.0, deadline - time.monotonic()))[0]:
            break
        line = events.stdout.readline()
        if not line:
            break
        event = json.loads(line)
        if event.get("change") == "new" and event["container"].get("pid") == process.pid:
            took = (time.monotonic() - started) * 1000
            break
    events.kill()
    events.wait()
    time.sleep(1)
    kib = peak_kib(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    print(f"{program} {took:.1f} {kib}", flush=True)


def main():
    runs = int(sys.argv[1])
    for _ in range(runs):
        for program in sys.argv[2:]:
            measure(program)


if __name__ == "__main__":
    main()
