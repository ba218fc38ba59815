#!/usr/bin/env python3
"""Two builds of the same sources give the same bytes: the programs and the packages are built a
second time, in other folders (without the tests), packaged with the same SOURCE_DATE_EPOCH, and
compared byte for byte with the first build's: the .deb, the portable zip, the installer and every
Windows program. What differs is named, down to the files inside a package.

    reproducible_test.py SOURCE_DIR NATIVE_BUILD_DIR [WIN64_BUILD_DIR]
"""
import filecmp
import glob
import os
import re
import subprocess
import sys
import tempfile
import zipfile

SOURCE, NATIVE = sys.argv[1], sys.argv[2]
WIN64 = sys.argv[3] if len(sys.argv) > 3 else ""
PROGRAMS = ["src/HalvaneAnnouncer.exe", "tools/announce-send.exe", "tools/announce-listen.exe"]


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def cpack_value(build, name):
    with open(os.path.join(build, "CPackConfig.cmake")) as f:
        match = re.search(rf'set\({name} "([^"]*)"\)', f.read())
    return match.group(1) if match else ""


def build(folder, *options):
    """Configures, builds and packages a second tree; its output only when something fails."""
    for command in (["cmake", "-S", SOURCE, "-B", folder, "-G", "Ninja", "-DBUILD_TESTING=OFF", *options],
                    ["cmake", "--build", folder], ["cmake", "--build", folder, "--target", "package"]):
        done = subprocess.run(command, capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, f"{' '.join(command)}:\n{done.stdout}\n{done.stderr}"


def members(path, into):
    """A package's files, unpacked: a .deb by dpkg-deb (data and control), a zip by zipfile."""
    if path.endswith(".deb"):
        subprocess.run(["dpkg-deb", "-R", path, into], check=True)
    else:
        with zipfile.ZipFile(path) as z:
            z.extractall(into)
    return {os.path.relpath(os.path.join(d, f), into) for d, _, files in os.walk(into) for f in files}


def differences(first, second):
    """Empty when the two files are the same bytes; else what differs, as far as can be told."""
    if filecmp.cmp(first, second, shallow=False):
        return []
    if not first.endswith((".deb", ".zip")):
        return [os.path.basename(first)]
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        left, right = members(first, a), members(second, b)
        inside = sorted(left ^ right) + sorted(n for n in left & right
                                               if not filecmp.cmp(os.path.join(a, n), os.path.join(b, n), False))
    return [f"{os.path.basename(first)}: " + (", ".join(inside) if inside else "the same files; times or order differ")]


def main():
    epoch = cpack_value(NATIVE, "CPACK_SOURCE_DATE_EPOCH")
    assert epoch.isdigit(), "the first build has no SOURCE_DATE_EPOCH"
    os.environ["SOURCE_DATE_EPOCH"] = epoch
    compared, differ = [], []
    with tempfile.TemporaryDirectory(prefix="second-build-") as work:
        dist = os.path.join(work, "dist")
        build(os.path.join(work, "native"), f"-DANNOUNCER_DIST_DIR={dist}")
        first_deb = glob.glob(os.path.join(cache_value(NATIVE, "ANNOUNCER_DIST_DIR"), "halvane-announcer_*.deb"))
        second_deb = glob.glob(os.path.join(dist, "halvane-announcer_*.deb"))
        assert len(first_deb) == 1 and len(second_deb) == 1, (first_deb, second_deb)
        pairs = [(first_deb[0], second_deb[0])]

        if WIN64:
            i686 = cache_value(WIN64, "I686_BUILD_DIR")
            toolchain = os.path.join(SOURCE, "cmake", "mingw-{}.cmake")
            second64 = os.path.join(work, "win64")
            options = [f"-DCMAKE_TOOLCHAIN_FILE={toolchain.format('x86_64')}", f"-DANNOUNCER_DIST_DIR={dist}"]
            if i686:
                second32 = os.path.join(work, "win32")
                build(second32, f"-DCMAKE_TOOLCHAIN_FILE={toolchain.format('i686')}", f"-DANNOUNCER_DIST_DIR={dist}")
                options.append(f"-DI686_BUILD_DIR={second32}")
                pairs += [(os.path.join(i686, p), os.path.join(second32, p)) for p in PROGRAMS]
            build(second64, *options)
            pairs += [(os.path.join(WIN64, p), os.path.join(second64, p)) for p in PROGRAMS]
            for package in sorted(glob.glob(os.path.join(WIN64, "packaging", "HalvaneAnnouncer-*"))):
                if os.path.isfile(package):
                    pairs.append((package, os.path.join(second64, "packaging", os.path.basename(package))))

        for first, second in pairs:
            assert os.path.exists(second), f"the second build made no {os.path.basename(second)}"
            compared.append(os.path.relpath(first, os.path.dirname(NATIVE)))
            differ += differences(first, second)
    print("compared byte for byte with a second build:\n  " + "\n  ".join(compared))
    assert not differ, "the second build differs:\n  " + "\n  ".join(differ)
    print("reproducible: ok")


if __name__ == "__main__":
    main()
