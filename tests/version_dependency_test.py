#!/usr/bin/env python3
"""The Windows build's resources carry the version record and the manifest, both generated from the
one project version: every object compiled from the resource script must depend on both generated
files, or a new version leaves programs (the window's tests among them) with the old record after an
incremental build.

usage: version_dependency_test.py WINDOWS_BUILD_DIR"""
import subprocess
import sys

build = sys.argv[1]
targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                         check=True, timeout=60).stdout
objects = sorted({line.split(":")[0] for line in targets.splitlines() if "HalvaneAnnouncer.rc." in line.split(":")[0]})
assert objects, "no object is compiled from HalvaneAnnouncer.rc"
for obj in objects:
    query = subprocess.run(["ninja", "-C", build, "-t", "query", obj], capture_output=True, text=True, check=True,
                           timeout=60).stdout
    for generated in ("generated/Version.h", "generated/HalvaneAnnouncer.manifest"):
        assert generated in query, f"{obj} does not depend on {generated}:\n{query}"
    print(f"{obj}: depends on the version and the manifest")
