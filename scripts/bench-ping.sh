#!/bin/sh
# Ping benchmark: how long the window takes to answer the desktop's "are you alive" (the window
# manager's _NET_WM_PING; on Windows also another program's WM_NULL), idle and during a Send that
# waits 30 s for a host that never answers (a listener on 127.0.0.1 port 23 with a full accept queue):
# median and worst of about 50 pings each. The Windows build under Wine and the Linux edition, on a
# private virtual screen, in a private network namespace. Run after a build (scripts/test.sh builds
# everything); it takes about two and a half minutes.
set -eu
if [ -z "${ANNOUNCER_BENCH_NETNS:-}" ]; then
    exec env ANNOUNCER_BENCH_NETNS=1 unshare -rn sh -c 'ip link set lo up && exec sh "$0"' "$0"
fi
. "$(dirname "$0")/setup.sh"
private_wine_screen 1024x768x24
echo "$DISPLAY" > "$work/display"
export DISPLAY_FILE="$work/display" LISTEN_EXE="$BUILD/native/tools/announce-listen" \
    X11_PING_EXE="$BUILD/native/tests/x11_ping" PROBE_EXE="$BUILD/win64/tests/probe.exe" \
    ANNOUNCER_EXE="$BUILD/win64/src/HalvaneAnnouncer.exe" ANNOUNCER_BIN="$BUILD/native/src/halvane-announcer"
echo "Windows build under Wine:"
ANNOUNCER_EDITION=windows python3 "$ROOT/tests/bench/ping_bench.py"
echo "Linux edition:"
ANNOUNCER_EDITION=linux sh "$ROOT/tests/e2e/linux-session.sh" /usr/bin/python3 "$ROOT/tests/bench/ping_bench.py" 2> /dev/null \
    | grep -v "^SpiRegistry"
