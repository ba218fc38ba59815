#!/bin/sh
# Runs COMMAND on the headless compositor of one of the two most used desktops, of its own: GNOME's
# (mutter) or KDE's (KWin), 1024x768, rendered in software, no X server for the program (it runs as a
# native Wayland client), on the session bus it is given (else one of its own), where mutter serves its
# remote-desktop input. What the harness needs to drive it is in the
# environment: COMPOSITOR (mutter or kwin), WAYLAND_DISPLAY, COMPOSITOR_LOG, COMPOSITOR_PID, and for
# KWin its X server's DISPLAY for screenshots (KWin renders into a window on a virtual screen there).
#   desktop-session.sh mutter|kwin COMMAND [ARG...]
set -eu
kind=$1
shift
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- sh "$0" "$kind" "$@"
fi
run=$(mktemp -d)
chmod 700 "$run"
export COMPOSITOR="$kind"
socket=wayland-desktop
compositor=
xvfb=
pipewire=
wireplumber=
keyboard=
# mutter may spin on its way out: what has not ended a few seconds after being told is killed.
alive() {
    for pid in $keyboard $compositor $xvfb $pipewire $wireplumber; do
        kill -0 "$pid" 2> /dev/null && return 0
    done
    return 1
}
end() {
    kill $keyboard $compositor $xvfb $pipewire $wireplumber 2> /dev/null || true
    tries=0
    while alive && [ $tries -lt 30 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    kill -9 $keyboard $compositor $xvfb $pipewire $wireplumber 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$run"
}
trap end EXIT
# wait_for_socket SOCKET PID WHAT LOG: waits up to 30 s for the socket that process PID makes; if it
# does not come, says that WHAT did not start, with its log.
wait_for_socket() {
    tries=0
    until [ -S "$1" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$2" 2> /dev/null; then
            echo "$3 did not start:" >&2
            cat "$4" >&2
            exit 1
        fi
        sleep 0.1
    done
}

case "$kind" in
mutter)
    # Its remote-desktop input (how the tests click and type there) runs over a PipeWire of its own.
    XDG_RUNTIME_DIR="$run" pipewire > "$run/pipewire.log" 2>&1 &
    pipewire=$!
    tries=0
    until [ -S "$run/pipewire-0" ]; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { echo "PipeWire did not start" >&2; cat "$run/pipewire.log" >&2; exit 1; }
        sleep 0.1
    done
    # And its screen casts (screenshots) need a session manager to be taken up.
    XDG_RUNTIME_DIR="$run" wireplumber > "$run/wireplumber.log" 2>&1 &
    wireplumber=$!
    XDG_RUNTIME_DIR="$run" mutter --headless --virtual-monitor 1024x768 --wayland --no-x11 --wayland-display="$socket" \
        > "$run/compositor.log" 2>&1 &
    compositor=$!
    ;;
kwin)
    # A copy without the file capability that this container cannot grant (exec would fail).
    cp /usr/bin/kwin_wayland "$run/kwin_wayland"
    # In the test's namespace, with X sockets of its own (private.sh): the server picks a free number
    # there itself and writes no lock file where other tests' servers look.
    Xvfb -displayfd 3 -nolock -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$run/xvfb.number" \
        > "$run/xvfb.log" 2>&1 &
    xvfb=$!
    tries=0
    until grep -q '^[0-9][0-9]*$' "$run/xvfb.number" 2> /dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 $xvfb 2> /dev/null; then
            echo "Xvfb did not start" >&2
            cat "$run/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    n=$(cat "$run/xvfb.number")
    export KWIN_X11_DISPLAY=":$n"
    XDG_RUNTIME_DIR="$run" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting=true" DISPLAY=":$n" \
        "$run/kwin_wayland" --x11-display ":$n" --width 1024 --height 768 --socket "$socket" \
        > "$run/compositor.log" 2>&1 &
    compositor=$!
    ;;
*)
    echo "usage: desktop-session.sh mutter|kwin COMMAND [ARG...]" >&2
    exit 2
    ;;
esac
wait_for_socket "$run/$socket" $compositor "the compositor" "$run/compositor.log"
export WAYLAND_DISPLAY="$run/$socket" COMPOSITOR_LOG="$run/compositor.log" COMPOSITOR_PID=$compositor \
    PIPEWIRE_RUNTIME_DIR="$run"
unset DISPLAY DISPLAY_FILE
# KWin's keys and clicks: the tests' keyboard over its fake input. mutter's: its remote-desktop
# interface on the session bus (harness.py asks it).
if [ "$kind" = kwin ] && [ -n "${WAYLAND_KEYBOARD_EXE:-}" ]; then
    "$WAYLAND_KEYBOARD_EXE" "$run/keyboard" > "$run/keyboard.log" 2>&1 &
    keyboard=$!
    wait_for_socket "$run/keyboard" $keyboard "the keyboard" "$run/keyboard.log"
    export KEYBOARD_SOCKET="$run/keyboard"
fi
"$@"
