#!/usr/bin/env python3
"""The Debian package of the Linux edition, as built by the README's commands: the three programs, the
desktop entry (valid, naming the program and its icon) and the icons in the hicolor theme; dependencies
on the distribution's GTK and libsecret; the packaged tools run from an unpacked copy.

    linux_package_test.py DIST_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile


def main():
    debs = glob.glob(os.path.join(sys.argv[1], "halvane-announcer_*.deb"))
    assert len(debs) == 1, debs
    deb = debs[0]
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"], capture_output=True, text=True,
                            check=True).stdout
    assert "Package: halvane-announcer" in fields and "Version: 0.1.0.1" in fields, fields
    depends = fields.split("Depends:", 1)[1]
    for library in ("libgtk-3-0", "libsecret-1-0"):
        assert library in depends, f"{library} missing from {depends}"

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        files = {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}
        expected = {"usr/bin/halvane-announcer", "usr/bin/announce-send", "usr/bin/announce-listen",
                    "usr/share/applications/halvane-announcer.desktop"} | {
                       f"usr/share/icons/hicolor/{n}x{n}/apps/halvane-announcer.png" for n in (16, 32, 48)}
        assert files == expected, files ^ expected
        for program in ("halvane-announcer", "announce-send", "announce-listen"):
            assert os.access(os.path.join(root, "usr/bin", program), os.X_OK), program
        desktop = os.path.join(root, "usr/share/applications/halvane-announcer.desktop")
        check = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        assert check.returncode == 0 and not check.stdout.strip(), check.stdout + check.stderr
        entry = open(desktop).read()
        assert "Exec=halvane-announcer\n" in entry and "Icon=halvane-announcer\n" in entry, entry
        for n in (16, 32, 48):
            with open(os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/halvane-announcer.png"), "rb") as f:
                head = f.read(24)
            assert head[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(head[16:20], "big") == n, n
        version = subprocess.run([os.path.join(root, "usr/bin/announce-send"), "--version"], capture_output=True,
                                 text=True, timeout=10)
        assert version.returncode == 0 and "0.1.0.1" in version.stdout, version
    print("linux package: ok")


if __name__ == "__main__":
    main()
