#!/bin/sh
# Idle wake-ups: context switches per second of the running program over 10 idle seconds (no
# connection open, nothing typed), counted from /proc/PID/task/*/status: the Windows build, a bare
# Win32 window and a plain Win32 program with the same controls (its host box focused, its caret
# blinking) under Wine, and the Linux edition. Run after a build (scripts/test.sh builds everything).
# Give programs as arguments to measure those instead (Windows .exe files run under Wine).
set -eu
. "$(dirname "$0")/setup.sh"
private_wine_screen 1024x768x24

switches() {
    cat /proc/"$1"/task/*/status 2> /dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

measure() {
    case "$1" in
    *.exe) wine "$1" > /dev/null 2>&1 & ;;
    *) HOME="$work" XDG_CONFIG_HOME="$work/.config" dbus-run-session -- "$1" > /dev/null 2>&1 & ;;
    esac
    launcher=$!
    sleep 4
    # The program's own process: the newest one started from it (dbus-run-session starts it as a child).
    pid=$(pgrep -n -f "^[^ ]*$(basename "$1")" || echo $launcher)
    before=$(switches "$pid")
    sleep 10
    after=$(switches "$pid")
    awk -v name="$(basename "$1")" -v n=$((after - before)) 'BEGIN { printf "  %-28s %6.1f context switches a second\n", name, n / 10 }'
    kill "$pid" $launcher 2> /dev/null || true
    wait $launcher 2> /dev/null || true
}

if [ $# -eq 0 ]; then
    set -- "$BUILD/win64/tests/bare_window.exe" "$BUILD/win64/tests/controls_window.exe" \
        "$BUILD/win64/src/HalvaneAnnouncer.exe" "$BUILD/native/src/halvane-announcer"
fi
echo "Idle for 10 s, after 4 s to settle:"
for program in "$@"; do
    measure "$program"
done
