#!/usr/bin/env python3
"""Venue benchmark: announce-send with its default flags to 1,000 and to 10,000 services on loopback
addresses, every twentieth one silent (its accept queue full), against one silent host alone: wall
time, and the sender's peak resident memory, thread count and open files, read from /proc every 10 ms.
Then a 16 MiB message to 32 services that accept and never read: peak memory. Run by
scripts/bench-venue.sh in a private network namespace.
usage: venue_bench.py SENDER"""
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time

SENDER = sys.argv[1]
COUNT, SILENT_EVERY, DEAF = 10000, 20, 32


def address(i):
    return f"127.0.{10 + i // 250}.{1 + i % 250}"


class Venue:
    """The working services in one thread (a selector over all of them), the silent ones full."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.listeners, self.fillers, self.received = [], [], 0
        port = 0
        for i in range(COUNT):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((address(i), port))
            port = s.getsockname()[1]
            if i % SILENT_EVERY == SILENT_EVERY - 1:
                s.listen(0)
                for _ in range(3):
                    f = socket.socket()
                    f.setblocking(False)
                    f.connect_ex((address(i), port))
                    self.fillers.append(f)
            else:
                s.listen(64)
                s.setblocking(False)
                self.selector.register(s, selectors.EVENT_READ, "listener")
            self.listeners.append(s)
        # Services that accept and never read, on addresses of their own.
        self.deaf = []
        for i in range(DEAF):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.bind((f"127.0.200.{1 + i}", port))
            s.listen(64)
            s.setblocking(False)
            self.selector.register(s, selectors.EVENT_READ, "deaf")
            self.listeners.append(s)
        self.port = port
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            for key, _ in self.selector.select(0.1):
                if key.data in ("listener", "deaf"):
                    try:
                        connection, _ = key.fileobj.accept()
                    except BlockingIOError:
                        continue
                    connection.setblocking(False)
                    if key.data == "deaf":
                        self.deaf.append(connection)  # kept open, never read
                    else:
                        self.selector.register(connection, selectors.EVENT_READ, "connection")
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except (BlockingIOError, ConnectionError):
                    data = b""
                if not data:
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.received += 1

    def stop(self):
        self.stopping = True
        self.thread.join(5)


def run(hosts, message=b"Doors open at eight"):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as listing:
        listing.write("\n".join(hosts) + "\n")
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        given.write(message)
        given.seek(0)
        started = time.monotonic()
        sender = subprocess.Popen([SENDER, "--hosts-file", listing.name, "--port", str(venue.port)], stdin=given,
                                  stdout=out, stderr=err, env=dict(os.environ, ANNOUNCER_PIN="1234"))
        peak_kib = threads = files = 0
        while sender.poll() is None:
            try:
                with open(f"/proc/{sender.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak_kib = max(peak_kib, int(line.split()[1]))
                        elif line.startswith("Threads:"):
                            threads = max(threads, int(line.split()[1]))
                files = max(files, len(os.listdir(f"/proc/{sender.pid}/fd")))
            except OSError:
                pass
            time.sleep(0.01)
        took = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        sent, summary = out.read().decode().count(": sent"), err.read().decode().strip()
    os.unlink(listing.name)
    return took, peak_kib, threads, files, sent, summary


venue = Venue()
try:
    silent_alone = run([address(SILENT_EVERY - 1)])
    print(f"one silent host alone:        {silent_alone[0]:6.1f} s, {silent_alone[1] / 1024:5.1f} MiB peak, "
          f"{silent_alone[2]} threads, {silent_alone[3]} open files at most")
    for count in (1000, COUNT):
        took, kib, threads, files, sent, summary = run([address(i) for i in range(count)])
        print(f"{count} services, 5% silent: {took:6.1f} s ({took / silent_alone[0]:.2f} times one silent host), "
              f"{kib / 1024:5.1f} MiB peak, {threads} threads, {files} open files at most; {summary}")
    took, kib, threads, files, sent, summary = run([f"127.0.200.{1 + i}" for i in range(DEAF)], b"x" * (16 << 20))
    print(f"16 MiB to {DEAF} services that never read: {took:6.1f} s, {kib / 1024:5.1f} MiB peak; {summary}")
finally:
    venue.stop()
