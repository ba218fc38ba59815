#!/usr/bin/env python3
"""The release packages: what the portable zip and the installer hold (the x86_64 and the i686
programs), and the installer's work under Wine: a silent per-user install into a scratch folder, where
64-bit Windows must get the x86_64 programs, the installed program started, and the uninstaller, which
keeps the saved settings unless asked. The MSIs: a silent per-machine install with msiexec, the
program sending from there, an upgrade in place by a newer MSI, and the removal, which keeps the
users' settings.

32-bit programs cannot run on this machine, so the install is run with the x86_64 build of the same
installer script; the shipped installer (a 32-bit program) is checked by its contents."""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

from harness import Announcer, HOST, SEP, Service, eventually, run, scenario, wine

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


def msi_property(msi, name):
    table = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True, check=True,
                           timeout=60).stdout
    return dict(line.split("\t", 1) for line in table.splitlines()[3:])[name]


def msi_version():
    """The version as Windows Installer is given it: a.b.c.d as a.b.(c * 256 + d)."""
    a, b, c, d = (int(v) for v in VERSION.split("."))
    return f"{a}.{b}.{c * 256 + d}"


def reg_values(key):
    rc, text = wine("reg", "query", key)
    if rc != 0:
        return None
    values = {}
    for line in text.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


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
    entry = reg_values(UNINSTALL)
    assert entry and entry["DisplayVersion"] == VERSION and entry["InstallLocation"] == SCRATCH, entry
    assert entry["Publisher"] == "quorvel" and entry["HelpLink"].startswith("http"), entry
    assert entry["DisplayIcon"].startswith(SCRATCH + "\\HalvaneAnnouncer.exe"), entry
    assert int(entry["EstimatedSize"], 16) * 1024 >= os.path.getsize(os.path.join(folder, "HalvaneAnnouncer.exe")), entry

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


@scenario(editions=("windows",))
def msi_install_upgrade_remove():
    dist = packages()
    msi = os.path.join(dist, f"HalvaneAnnouncer-{VERSION}-x64.msi")
    newer = os.path.join(os.environ["PACKAGE_TEST_DIR"], "HalvaneAnnouncer-next-x64.msi")
    machine_uninstall = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
    folder = unix_path(r"C:\Program Files\Halvane Announcer")
    with open(os.path.join(dist, f"HalvaneAnnouncer-{VERSION}-x86.msi"), "rb") as f:
        assert f.read(8) == bytes.fromhex("d0cf11e0a1b11ae1"), "the x86 MSI is no installer database"
    assert msi_property(msi, "UpgradeCode") == msi_property(newer, "UpgradeCode")
    wine("reg", "delete", SETTINGS, "/f")

    rc, out = wine("msiexec", "/i", wine_path(msi), "/qn", timeout=180)
    assert rc == 0, out
    for name in PROGRAMS + ["README.txt"]:
        assert os.path.exists(os.path.join(folder, name)), f"{name} not installed"
    with open(os.path.join(folder, "HalvaneAnnouncer.exe"), "rb") as f:
        assert machine(f.read()) == AMD64
    shortcuts = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(os.environ["WINEPREFIX"], "drive_c"))
                 for f in files if f == "Halvane Announcer.lnk"]
    assert shortcuts, "no Start-menu shortcut"
    entry = reg_values(machine_uninstall + "\\" + msi_property(msi, "ProductCode"))
    assert entry is not None, "no uninstall entry"
    assert entry.get("Publisher") == "quorvel" and entry.get("DisplayVersion") == msi_version(), entry
    assert entry.get("HelpLink", "").startswith("http"), entry
    # Wine writes the size the package gives (ARPSIZE) as "Size"; Windows computes EstimatedSize itself.
    assert int(entry.get("Size") or "0") > 100, entry

    os.environ["ANNOUNCER_EXE"] = os.path.join(folder, "HalvaneAnnouncer.exe")
    with Service() as service, Announcer() as app:
        assert eventually(lambda: app.focused() == HOST)
        app.type("localhost")
        app.keys("Tab")
        app.type("1234")
        app.keys("Tab", "Tab", "Tab")
        app.type("Installed")
        app.keys("alt+s")
        assert service.wait_lines(2) == [(1, "1234"), (1, "announce(0,10,[Installed])")], service.lines()
        assert app.close() == 0
    assert reg_values(SETTINGS) is not None, "the installed program saved its settings"

    rc, out = wine("msiexec", "/i", wine_path(newer), "/qn", timeout=180)
    assert rc == 0, out
    assert reg_values(machine_uninstall + "\\" + msi_property(msi, "ProductCode")) is None, "the old version stays"
    upgraded = reg_values(machine_uninstall + "\\" + msi_property(newer, "ProductCode"))
    assert upgraded and upgraded["DisplayVersion"] == msi_property(newer, "ProductVersion") != msi_version(), upgraded
    assert os.path.exists(os.path.join(folder, "HalvaneAnnouncer.exe"))

    rc, out = wine("msiexec", "/x", wine_path(newer), "/qn", timeout=180)
    assert rc == 0, out
    assert not os.path.exists(folder) or not os.listdir(folder), f"left behind: {os.listdir(folder)}"
    assert reg_values(machine_uninstall + "\\" + msi_property(newer, "ProductCode")) is None
    assert not [d for d, _, files in os.walk(os.path.join(os.environ["WINEPREFIX"], "drive_c"))
                if "Halvane Announcer.lnk" in files], "the shortcut stays"
    assert reg_values(SETTINGS) is not None, "the users' settings stay"


if __name__ == "__main__":
    run()
