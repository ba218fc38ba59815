#!/bin/sh
# Linux start-up benchmark: time from process start to the main window being mapped, and peak
# resident set, for the Linux edition, for a bare GTK 3 program that opens one empty window (the
# floor), and for a plain GTK 3 program that makes the same window with the same widgets, settings
# and keyring lookup without our component layer (the layer's own cost), alternating, on a private virtual screen and D-Bus session with a keyring, and with saved
# settings (the PIN in the keyring) as after a first run. Prints the medians and the ratios. Run after
# a build (scripts/test.sh builds everything); RUNS rounds (default 9). With WAYLAND=1 the same on a
# headless Wayland compositor (sway) instead of a virtual X screen, the programs its native clients.
set -eu
. "$(dirname "$0")/setup.sh"
runs=${RUNS:-9}
if [ "${WAYLAND:-}" = 1 ] && [ -z "${ANNOUNCER_BENCH_SESSION:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    # sway runs as a user of its own (wayland-session.sh), who writes the scratch home.
    unshare -rn sh -c '"$@"' bench "$ROOT/tests/e2e/wayland-session.sh" env HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" ANNOUNCER_BENCH_SESSION=1 \
        sh -c 'mkdir -p "$HOME" && exec dbus-run-session -- sh "$0"' "$0"
    exit
fi
if [ -z "${ANNOUNCER_BENCH_SESSION:-}" ]; then
    work=$(mktemp -d)
    n=60
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2> /dev/null; rm -rf "$work"' EXIT
    sleep 1
    DISPLAY=":$n" HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
        ANNOUNCER_BENCH_SESSION=1 dbus-run-session -- sh "$0" 2> "$work/session.log"
    exit
fi
for assignment in $(printf 'bench' | gnome-keyring-daemon --unlock --components=secrets 2> /dev/null); do
    export "$assignment"
done
printf '1234' | secret-tool store --label='Halvane Announcer PIN' xdg:schema net.quorvel.HalvaneAnnouncer item PIN
mkdir -p "$XDG_CONFIG_HOME/quorvel/HalvaneAnnouncer"
reference=$(printf 'secret-service:PIN' | od -An -tx1 | tr -d ' \n')
printf 'Host=sz:stage-pc\nPIN=binary:%s\nDuration=sz:25\nTop=dword:200\nLeft=dword:300\n' "$reference" \
    > "$XDG_CONFIG_HOME/quorvel/HalvaneAnnouncer/settings"
# Every program on the one backend measured: left to pick, the plain program on X11 loads a GL
# driver (40 MiB more) that the others do not.
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    launch="python3 $ROOT/tests/bench/wayland_launch_bench.py"
    export GDK_BACKEND=wayland
else
    launch="$BUILD/native/tests/gtk_launch_bench"
    export GDK_BACKEND=x11
fi
$launch "$runs" "$BUILD/native/tests/bare_gtk_window" \
    "$BUILD/native/tests/plain_gtk_window" "$BUILD/native/src/halvane-announcer" | python3 -c '
import statistics, sys
rows = [line.rsplit(" ", 2) for line in sys.stdin if line.strip()]
def medians(name):
    mine = [(float(ms), int(kib)) for prog, ms, kib in rows if prog.endswith(name)]
    return statistics.median(m for m, _ in mine), statistics.median(k for _, k in mine), len(mine)
floor_ms, floor_kib, n = medians("bare_gtk_window")
plain_ms, plain_kib, _ = medians("plain_gtk_window")
ours_ms, ours_kib, _ = medians("halvane-announcer")
print(f"{n} starts each, alternating, medians:")
print(f"  bare GTK window (floor):        {floor_ms:7.1f} ms to mapped window  {floor_kib / 1024:6.1f} MiB peak resident")
print(f"  plain GTK, same window:         {plain_ms:7.1f} ms                    {plain_kib / 1024:6.1f} MiB")
print(f"  Halvane Announcer:              {ours_ms:7.1f} ms                    {ours_kib / 1024:6.1f} MiB")
print(f"  ratio to the bare window:       {ours_ms / floor_ms:7.2f} (time)             {ours_kib / floor_kib:6.2f} (memory)")
print(f"  ratio to the plain same window: {ours_ms / plain_ms:7.2f} (time)             {ours_kib / plain_kib:6.2f} (memory)")
'
