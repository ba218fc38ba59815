#!/usr/bin/env python3
"""The Windows programs load CryptoAPI only when they first protect or read a PIN: it is not among the
DLLs the system loads with them (their import tables), while its name is there for the delay-import
library to load it by.

usage: lazy_imports_test.py WINDOWS_BUILD_DIR"""
import os
import subprocess
import sys

build = sys.argv[1]
for program in ("src/HalvaneAnnouncer.exe", "tools/announce-send.exe"):
    path = os.path.join(build, program)
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True, check=True,
                          timeout=60).stdout
    loaded = sorted(line.split(":", 1)[1].strip().upper() for line in dump.splitlines() if "DLL Name:" in line)
    assert "KERNEL32.DLL" in loaded, f"no import table read from {program}: {loaded}"
    assert "CRYPT32.DLL" not in loaded, f"{program} loads CryptoAPI at start: {loaded}"
    with open(path, "rb") as f:
        assert b"crypt32.dll" in f.read(), f"{program} has no delayed import of crypt32.dll"
    print(f"{program}: loads at start {', '.join(loaded)}; CryptoAPI when first called")
