#!/usr/bin/env python3
"""The Debian package of the Linux edition, as the build's package target makes it: what it holds, its
control fields, lintian with no error and no warning, the AppStream metadata and the desktop entry as
their validators see them, the manual pages held against each program's --help, and the SHA256SUMS
file beside it.

    linux_package_test.py DIST_DIR VERSION
"""
import glob
import gzip
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PROGRAMS = ("halvane-announcer", "announce-send", "announce-listen")
APP_ID = "net.quorvel.HalvaneAnnouncer"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **options)


def control_fields(deb):
    fields = {}
    for line in run("dpkg-deb", "-f", deb).stdout.splitlines():
        if line and not line[0].isspace():
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def lintian_findings(deb):
    """lintian's errors and warnings (overrides honoured), as its lines."""
    out = run("lintian", "--display-level", ">=warning", deb)
    assert out.returncode in (0, 2), out.stderr  # 2: findings at the fail-on level
    return [line for line in out.stdout.splitlines() if re.match(r"[EW]: ", line)]


def rendered(man_page):
    """A compressed manual page as plain text, one paragraph a line; groff must not complain."""
    with gzip.open(man_page, "rb") as f:
        source = f.read()
    out = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-ww"], input=source,
                         capture_output=True, timeout=60)
    assert out.returncode == 0 and not out.stderr.strip(), out.stderr
    return out.stdout.decode()


def section(text, name):
    match = re.search(rf"^{name}\n(.*?)(?=^\S|\Z)", text, re.M | re.S)
    return match.group(1) if match else ""


def options_of_help(help_text):
    """The options --help lists: ("--name", "ARG" or "") for each; "--help, --version" is two."""
    found = set()
    for line in help_text.splitlines():
        if re.match(r"\s+--help, --version\s*$", line):
            found |= {("--help", ""), ("--version", "")}
        elif (m := re.match(r"\s+(--[a-z-]+)(?:,\s*(--[a-z-]+))?(?: ([A-Z]+))?(?:\s|$)", line)):
            found |= {(name, m.group(3) or "") for name in m.group(1, 2) if name}
    return found


def options_of_man(text):
    found = set()
    for line in section(text, "OPTIONS").splitlines():
        if (m := re.match(r" {7}(--[a-z-]+)(?: ([A-Z]+))?(?:\s|$)", line)):
            found.add((m.group(1), m.group(2) or ""))
    return found


def check_manual_page(root, program, version):
    """The manual page says what --help says: the same synopsis, options and environment variables."""
    binary = os.path.join(root, "usr/bin", program)
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # --help and --version answer without a screen
    help_out = run(binary, "--help", env=env)
    assert help_out.returncode == 0 and help_out.stdout.startswith(f"usage: {program} "), help_out
    version_out = run(binary, "--version", env=env)
    assert version_out.returncode == 0 and version_out.stdout == f"{program} {version}\n", version_out

    text = rendered(os.path.join(root, f"usr/share/man/man1/{program}.1.gz"))
    assert f"Halvane Announcer {version}" in text, f"{program}(1) does not name version {version}"
    usage = help_out.stdout.split("\n\n", 1)[0][len("usage: "):]
    synopsis = section(text, "SYNOPSIS")
    assert " ".join(synopsis.split()) == " ".join(usage.split()), (program, synopsis, usage)
    in_help, in_man = options_of_help(help_out.stdout), options_of_man(text)
    assert in_help and in_help == in_man, f"{program}: only in --help {in_help - in_man}, only in the page {in_man - in_help}"
    for variable in set(re.findall(r"\b[A-Z]+_[A-Z_]+\b", help_out.stdout)):
        assert variable in section(text, "ENVIRONMENT"), f"{program}(1) does not explain {variable}"


def check_sums(dist):
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        listed = {}
        for line in f:
            digest, name = line.rstrip("\n").split("  ", 1)
            listed[name] = digest
    packages = {name for name in os.listdir(dist) if re.search(r"\.(deb|zip|exe|msi)$", name)}
    assert set(listed) == packages, f"SHA256SUMS lists {sorted(listed)}, the folder holds {sorted(packages)}"
    for name, digest in listed.items():
        with open(os.path.join(dist, name), "rb") as f:
            assert hashlib.sha256(f.read()).hexdigest() == digest, f"{name}: its sum does not match"


def main():
    dist, version = sys.argv[1:3]
    arch = run("dpkg", "--print-architecture").stdout.strip()
    debs = glob.glob(os.path.join(dist, "halvane-announcer_*.deb"))
    assert [os.path.basename(d) for d in debs] == [f"halvane-announcer_{version}-1_{arch}.deb"], debs
    deb = debs[0]

    fields = control_fields(deb)
    assert fields["Package"] == "halvane-announcer" and fields["Version"] == f"{version}-1", fields
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>", fields["Maintainer"]), fields["Maintainer"]
    for library in ("libgtk-3-0", "libsecret-1-0", "libc6"):
        assert library in fields["Depends"], f"{library} missing from {fields['Depends']}"

    findings = lintian_findings(deb)
    assert not findings, "lintian:\n" + "\n".join(findings)

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        files = {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}
        doc = "usr/share/doc/halvane-announcer/"
        expected = ({f"usr/bin/{p}" for p in PROGRAMS} | {f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS}
                    | {f"usr/share/icons/hicolor/{n}x{n}/apps/halvane-announcer.png" for n in (16, 32, 48)}
                    | {f"usr/share/applications/{APP_ID}.desktop", f"usr/share/metainfo/{APP_ID}.metainfo.xml",
                       doc + "copyright", doc + "changelog.Debian.gz",
                       "usr/share/lintian/overrides/halvane-announcer"})
        assert files == expected, files ^ expected

        desktop = os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")
        check = run("desktop-file-validate", desktop)
        assert check.returncode == 0 and not check.stdout.strip(), check.stdout + check.stderr
        entry = open(desktop).read()
        assert "Exec=halvane-announcer\n" in entry and "Icon=halvane-announcer\n" in entry, entry
        for n in (16, 32, 48):
            with open(os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/halvane-announcer.png"), "rb") as f:
                head = f.read(24)
            assert head[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(head[16:20], "big") == n, n

        metainfo = os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        check = run("appstreamcli", "validate", "--no-net", metainfo)
        assert check.returncode == 0, check.stdout + check.stderr
        component = ET.parse(metainfo).getroot()
        assert component.findtext("id") == APP_ID and component.findtext("launchable") == f"{APP_ID}.desktop"
        assert [r.get("version") for r in component.iter("release")] == [version]
        assert component.findtext("summary") and component.find("description") is not None
        assert (component.findtext("screenshots/screenshot/image") or "").startswith("https://")

        with open(os.path.join(root, doc + "copyright")) as f:
            copyright_text = f.read()
        assert copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        with gzip.open(os.path.join(root, doc + "changelog.Debian.gz"), "rt") as f:
            changelog = f.read()
        assert changelog.startswith(f"halvane-announcer ({version}-1) "), changelog

        for program in PROGRAMS:
            check_manual_page(root, program, version)

    check_sums(dist)
    print("linux package: ok")


if __name__ == "__main__":
    main()
