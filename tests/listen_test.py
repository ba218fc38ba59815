#!/usr/bin/env python3
"""announce-listen prints each received line with its connection, showing Windows-1252 text."""
import socket
import subprocess
import sys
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


if __name__ == "__main__":
    main(sys.argv[1])
