#!/usr/bin/env python3
"""announce-listen prints each received line with its connection, showing Windows-1252 text."""
import os
import select
import socket
import subprocess
import sys
import threading
import time


def main(program):
    listener = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE)
    try:
        first = listener.stdout.readline().decode()
        assert first.startswith("listening on 127.0.0.1:"), first
        port = int(first.rsplit(":", 1)[1])
        for payload in (b"1234\r\nannounce(1,10,[A\xacB,\x80])\r\n",
                        b"\r\nbare\nlast \x01\\ \x81"):
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(payload)
            time.sleep(0.2)
        expected = [
            "[1] 1234", "[1] announce(1,10,[A¬B,€])", "[1] closed",
            "[2] ", "[2] bare", "[2] last \\x01\\\\ \\x81 (no line end)", "[2] closed",
        ]
        got = []
        deadline = time.monotonic() + 5
        while len(got) < len(expected) + 2 and time.monotonic() < deadline:
            line = listener.stdout.readline().decode("utf-8").rstrip("\n")
            got.append(line)
        connects = [g for g in got if " connected from 127.0.0.1:" in g]
        assert [c.split()[0] for c in connects] == ["[1]", "[2]"], got
        rest = [g for g in got if g not in connects]
        assert rest == expected, rest
    finally:
        listener.kill()


def cpu_seconds(pid):
    """The process's CPU time so far (user and system), from /proc."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def no_file_left_does_not_spin(program):
    """With no file left for another connection, the connections waiting to be accepted stay queued
    and the service rests rather than asking again and again; once a connection closes, the next is
    accepted."""
    listener = subprocess.Popen(["sh", "-c", 'ulimit -n 12 && exec "$0" --port 0', program], stdout=subprocess.PIPE)
    clients = []
    output = b""

    def accepted(within, more_than=None):
        """How many connections it has announced: its output read for `within` seconds, or until it
        has announced more than `more_than`."""
        nonlocal output
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            if more_than is not None and output.count(b" connected from ") > more_than:
                break
            if select.select([listener.stdout], [], [], 0.1)[0]:
                output += os.read(listener.stdout.fileno(), 65536)
        return output.count(b" connected from ")

    try:
        first = listener.stdout.readline().decode()
        port = int(first.rsplit(":", 1)[1])
        clients = [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(16)]
        taken = accepted(0.5)
        assert 0 < taken < 16, f"{taken} of 16 accepted with 12 files"
        before = cpu_seconds(listener.pid)
        time.sleep(2.0)
        spent = cpu_seconds(listener.pid) - before
        assert spent < 0.5, f"{spent:.2f} s of CPU in 2 s with connections it cannot accept"
        for c in clients[:taken]:
            c.close()
        assert accepted(10, more_than=taken) > taken, "no waiting connection was accepted once files were free"
    finally:
        for c in clients:
            c.close()
        listener.kill()


def many_idle_clients_leave_room_for_the_next(program):
    """Started with the usual soft limit of 1,024 open files, the service still serves a new client
    after 2,000 idle ones: it raises its limit as far as the system lets it."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 4200:
        return  # the system's own limit leaves no room for the case
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 4200), hard))
    listener = subprocess.Popen(["sh", "-c", 'ulimit -Sn 1024 && exec "$0" --port 0', program], stdout=subprocess.PIPE)
    clients = []
    output = bytearray()
    # Its output read all along: a full pipe would hold the service up, not its limit.
    reader = threading.Thread(target=lambda: [output.extend(chunk) for chunk in iter(lambda: os.read(listener.stdout.fileno(), 1 << 16), b"")],
                              daemon=True)
    try:
        port = int(listener.stdout.readline().decode().rsplit(":", 1)[1])
        reader.start()
        clients = [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(2000)]
        with socket.create_connection(("127.0.0.1", port), timeout=5) as last:
            last.sendall(b"still served\r\n")
            deadline = time.monotonic() + 20
            while b"] still served\n" not in output and time.monotonic() < deadline:
                time.sleep(0.1)
        assert b"[2001] still served\n" in output, bytes(output[-300:])
    finally:
        for c in clients:
            c.close()
        listener.kill()
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def empty_port_is_refused(program):
    r = subprocess.run([program, "--port", ""], capture_output=True, timeout=10)
    assert r.returncode != 0 and b"listening" not in r.stdout, r


if __name__ == "__main__":
    main(sys.argv[1])
    no_file_left_does_not_spin(sys.argv[1])
    many_idle_clients_leave_room_for_the_next(sys.argv[1])
    empty_port_is_refused(sys.argv[1])
