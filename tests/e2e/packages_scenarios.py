#!/usr/bin/env python3
"""The release packages: what the portable zip and the installer hold (the x86_64 and the i686
programs), and the installer's work under Wine: a silent per-user install into a scratch folder, where
64-bit Windows must get the x86_64 programs, the installed program started, and the uninstaller, which
keeps the saved settings unless asked.

32-bit programs cannot run on this machine, so the install is run with the x86_64 build of the same
installer script; the shipped installer (a 32-bit program) is checked by its contents."""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

from harness import Announcer, run, scenario, wine

VERSION = os.environ.get("ANNOUNCER_VERSION", "")  # the build's, as CMake knows it
PROGRAMS = ["HalvaneAnnouncer.exe", "announce-send.exe", "announce-listen.exe"]
I386, AMD64 = 0x14C, 0x8664
SETTINGS = r"HKCU\Software\quorvel\HalvaneAnnouncer"
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\HalvaneAnnouncer"
SCRATCH = r"C:\scratch\HalvaneAnnouncer"


def machine(data):
    """The machine type of a PE file's bytes."""
    assert data[:2] == b"MZ", "not a Windows program"
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    return struct.unpack_from("<H", data, pe + 4)[0]


def packages():
    """The folder the x86_64 build's package target made them in. Without the i686 build it makes
    no installer, and there is nothing here to test: skipped (exit 77), with the reason."""
    folder = os.environ["PACKAGES_DIR"]
    if not os.path.exists(os.path.join(folder, f"HalvaneAnnouncer-{VERSION}-setup.exe")):
        print("skipped: the x86_64 build was configured without I686_BUILD_DIR, so it made no installer "
              "and its zip holds one build")
        sys.exit(77)
    return folder


@scenario(editions=("windows",))
def contents():
    dist = packages()
    with zipfile.ZipFile(os.path.join(dist, f"HalvaneAnnouncer-{VERSION}-portable.zip")) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = [f"Halvane Announcer/{folder}/{n}" for folder in ("i686", "x86_64") for n in PROGRAMS]
        assert names == sorted(expected + ["Halvane Announcer/README.txt"]), names
        for folder, kind in (("i686", I386), ("x86_64", AMD64)):
            for name in PROGRAMS:
                assert machine(z.read(f"Halvane Announcer/{folder}/{name}")) == kind, f"{folder}/{name}"
        readme = z.read("Halvane Announcer/README.txt")
        assert b"announce-send" in readme and readme.startswith(f"Halvane Announcer {VERSION}\r\n".encode()), readme[:80]

    setup = os.path.join(dist, f"HalvaneAnnouncer-{VERSION}-setup.exe")
    with open(setup, "rb") as f:
        data = f.read()
    assert machine(data) == I386, "the installer itself runs on 32-bit Windows"
    assert VERSION.encode("utf-16-le") in data, "the installer carries its version"
    with tempfile.TemporaryDirectory() as out:
        # Both builds hold files of the same names: keep both, renaming the second.
        subprocess.run(["7z", "x", "-aou", f"-o{out}", setup], stdout=subprocess.DEVNULL, check=True, timeout=120)
        extracted = [os.path.join(d, f) for d, _, files in os.walk(out) for f in files]
        for name in PROGRAMS:
            stem = name[:-len(".exe")]
            kinds = set()
            for path in extracted:
                if os.path.basename(path).startswith(stem) and path.endswith(".exe"):
                    with open(path, "rb") as f:
                        kinds.add(machine(f.read()))
            assert kinds == {I386, AMD64}, f"{name}: the installer carries {kinds}, not both builds"
        assert any(os.path.basename(p) == "README.txt" for p in extracted)


def unix_path(windows_path):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", windows_path[3:].replace("\\", "/"))


def start_menu():
    return os.path.join(os.environ["WINEPREFIX"], "drive_c/users", os.environ.get("USER", "root"),
                        "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Halvane Announcer")


def key_exists(key):
    return wine("reg", "query", key)[0] == 0


@scenario(editions=("windows",))
def install_run_uninstall():
    packages()
    setup = os.path.join(os.environ["PACKAGE_TEST_DIR"], f"HalvaneAnnouncer-{VERSION}-setup-x64.exe")
    folder = unix_path(SCRATCH)
    wine("reg", "delete", SETTINGS, "/f")
    rc, out = wine(setup, "/S", f"/D={SCRATCH}", timeout=120)
    assert rc == 0, out
    for name in PROGRAMS + ["README.txt", "Uninstall.exe"]:
        assert os.path.exists(os.path.join(folder, name)), f"{name} not installed"
    with open(os.path.join(folder, "HalvaneAnnouncer.exe"), "rb") as f:
        assert machine(f.read()) == AMD64, "64-bit Windows gets the x86_64 programs"
    assert sorted(os.listdir(start_menu())) == ["Halvane Announcer.lnk", "Uninstall Halvane Announcer.lnk"]
    rc, text = wine("reg", "query", UNINSTALL)
    assert rc == 0 and VERSION in text and SCRATCH in text, text

    os.environ["ANNOUNCER_EXE"] = os.path.join(folder, "HalvaneAnnouncer.exe")
    with Announcer() as app:
        app.type("stage-pc")
        assert app.close() == 0
    assert key_exists(SETTINGS), "the installed program saved its settings"

    uninstaller = SCRATCH + r"\Uninstall.exe"
    rc, out = wine(uninstaller, "/S", f"_?={SCRATCH}", timeout=120)  # _?=: runs in place and waits
    assert rc == 0, out
    for name in PROGRAMS + ["README.txt"]:
        assert not os.path.exists(os.path.join(folder, name)), f"{name} left behind"
    assert not os.path.exists(start_menu()), "Start-menu folder left behind"
    assert not key_exists(UNINSTALL)
    assert key_exists(SETTINGS), "the settings stay unless asked"

    rc, out = wine(uninstaller, "/S", "/REMOVESETTINGS", f"_?={SCRATCH}", timeout=120)
    assert rc == 0, out
    assert not key_exists(SETTINGS), "asked to, the uninstaller removes the settings"


if __name__ == "__main__":
    run()
