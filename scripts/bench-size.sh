#!/bin/sh
# Program sizes: the Windows programs as the packages carry them (stripped), both builds, and where
# the window program's bytes come from (its link map, by library: code, constants, unwind tables).
# Run after a build (scripts/test.sh builds everything). BUILD names another build folder.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for arch in win32:i686 win64:x86_64; do
    dir=${arch%%:*}
    cpu=${arch#*:}
    echo "$cpu, stripped:"
    for program in src/HalvaneAnnouncer.exe tools/announce-send.exe tools/announce-listen.exe; do
        "$cpu-w64-mingw32-strip" -o "$work/program.exe" "$BUILD/$dir/$program"
        size=$(stat -c %s "$work/program.exe")
        awk -v name="$(basename $program)" -v n="$size" \
            'BEGIN { printf "  %-24s %8d bytes  %6.1f KiB\n", name, n, n / 1024 }'
    done
    map="$BUILD/$dir/src/HalvaneAnnouncer.map"
    [ -f "$map" ] || continue
    echo "  HalvaneAnnouncer.exe by library (bytes kept by the linker):"
    python3 - "$map" <<'PY'
import collections, re, sys
lines = open(sys.argv[1], errors="replace").read().split("\n")
start = lines.index("Linker script and memory map")
kept = ("text", "rdata", "eh_frame", "data", "xdata", "pdata")
by_lib = collections.defaultdict(collections.Counter)
section = None
for i in range(start, len(lines)):
    line = lines[i]
    top = re.match(r"^\.(\w+)\s", line)
    if top:
        section = top.group(1)
    entry = re.match(r"^ \.\S+\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
    if not entry and re.match(r"^ \.\S+$", line) and i + 1 < len(lines):
        entry = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", lines[i + 1])
    if entry and section in kept:
        library = re.sub(r"\(.*", "", entry.group(2)).split("/")[-1]
        by_lib[library][section] += int(entry.group(1), 16)
rows = sorted(by_lib.items(), key=lambda item: -sum(item[1].values()))
for library, sections in rows[:10]:
    detail = "  ".join(f"{name} {sections[name]}" for name in kept if sections[name])
    print(f"    {sum(sections.values()):8d}  {library:28s} {detail}")
PY
done
