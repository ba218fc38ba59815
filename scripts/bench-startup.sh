#!/bin/sh
# Start-up benchmark: time from process start to the main window being shown, and peak working set,
# for Halvane Announcer and three floors, alternating, under the same Wine in one run: a bare Win32
# program that opens one empty window; that window plus the system services the design starts with it
# (common controls, Winsock, one data-protection round trip for the saved PIN); and a plain Win32
# program without our component layer that creates the same window with the same standard controls,
# fonts and saved-settings read. Prints the medians, the ratios, and the sizes of the stripped release
# executables. The program runs with saved
# settings, as it does after its first run. Run after a build (scripts/test.sh builds everything);
# RUNS rounds (default 9).
set -eu
. "$(dirname "$0")/setup.sh"
runs=${RUNS:-9}
private_wine_screen 1024x768x24
key='HKCU\Software\quorvel\HalvaneAnnouncer'
for value in "Host REG_SZ stage-pc" "PIN REG_SZ 1234" "Duration REG_SZ 25" "Top REG_DWORD 200" "Left REG_DWORD 300"; do
    set -- $value
    wine reg add "$key" /v "$1" /t "$2" /d "$3" /f > /dev/null 2>&1
done
# One run of the program first: closing it stores the PIN protected, as after a real first run.
wine "$BUILD/win64/tests/launch_bench.exe" 1 "$(winepath -w "$BUILD/win64/src/HalvaneAnnouncer.exe" 2>/dev/null)" \
    > /dev/null 2>&1
wine "$BUILD/win64/tests/launch_bench.exe" "$runs" "$(winepath -w "$BUILD/win64/tests/bare_window.exe" 2>/dev/null)" \
    "$(winepath -w "$BUILD/win64/tests/libraries_window.exe" 2>/dev/null)" \
    "$(winepath -w "$BUILD/win64/tests/controls_window.exe" 2>/dev/null)" \
    "$(winepath -w "$BUILD/win64/src/HalvaneAnnouncer.exe" 2>/dev/null)" > "$work/runs.txt" 2>&1 ||
    { cat "$work/runs.txt"; exit 1; }
tr -d '\r' < "$work/runs.txt" | python3 -c '
import statistics, sys
rows = [line.rsplit(" ", 2) for line in sys.stdin if line.strip()]
def medians(name):
    mine = [(float(ms), int(kib)) for prog, ms, kib in rows if prog.lower().endswith(name)]
    return statistics.median(m for m, _ in mine), statistics.median(k for _, k in mine), len(mine)
floor_ms, floor_kib, n = medians("bare_window.exe")
libs_ms, libs_kib, _ = medians("libraries_window.exe")
ctrl_ms, ctrl_kib, _ = medians("controls_window.exe")
ours_ms, ours_kib, _ = medians("halvaneannouncer.exe")
print(f"{n} starts each, medians under the same Wine:")
print(f"  bare window (floor):          {floor_ms:7.1f} ms to shown window  {floor_kib / 1024:6.1f} MiB peak working set")
print(f"  bare window + its services:   {libs_ms:7.1f} ms                   {libs_kib / 1024:6.1f} MiB")
print(f"  same window, plain Win32:     {ctrl_ms:7.1f} ms                   {ctrl_kib / 1024:6.1f} MiB")
print(f"  Halvane Announcer:            {ours_ms:7.1f} ms                   {ours_kib / 1024:6.1f} MiB")
print(f"  ratio to the bare window:     {ours_ms / floor_ms:7.2f} (time)            {ours_kib / floor_kib:6.2f} (memory)")
print(f"  ratio to window + services:   {ours_ms / libs_ms:7.2f} (time)            {ours_kib / libs_kib:6.2f} (memory)")
print(f"  ratio to the plain Win32 one: {ours_ms / ctrl_ms:7.2f} (time)            {ours_kib / ctrl_kib:6.2f} (memory)")
'
for arch in win32 win64; do
    case $arch in win32) strip=i686-w64-mingw32-strip ;; *) strip=x86_64-w64-mingw32-strip ;; esac
    for exe in src/HalvaneAnnouncer.exe tests/bare_window.exe; do
        $strip -o "$work/stripped.exe" "$BUILD/$arch/$exe"
        printf '  %-6s %-26s %8d bytes stripped (static)\n' "$arch" "$(basename "$exe")" "$(stat -c %s "$work/stripped.exe")"
    done
done
