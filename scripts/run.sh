#!/bin/sh
# Installs what is missing, builds, starts the test announcement service on 127.0.0.1 port 23 and
# opens Halvane Announcer: the native Linux window, or with --windows the Windows build under Wine.
# Type localhost as the host: the announcements show here.
set -eu
edition=linux
if [ "${1:-}" = "--windows" ]; then
    edition=windows
fi
. "$(dirname "$0")/setup.sh"
install_missing
build_all

# The test service needs 127.0.0.1 port 23; with something else there every Send would go to it.
if ss -Hltn 'sport = :23' 2> /dev/null | grep -Eq '(127\.0\.0\.1|0\.0\.0\.0|\*|\[::\]):23'; then
    echo "Port 23 on 127.0.0.1 is already taken:" >&2
    ss -Hltnp 'sport = :23' >&2 || true
    echo "Stop what listens there and run this again; the window was not opened." >&2
    exit 1
fi

screen=""
if [ -z "${DISPLAY:-}" ]; then
    n=77
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -noreset > /dev/null 2>&1 &
    screen=$!
    echo "No display: the window opens on the virtual screen $DISPLAY. Drive it with xdotool, see it with"
    echo "'import -display $DISPLAY -window root shot.png', or serve it to a VNC viewer with"
    echo "'x11vnc -display $DISPLAY -localhost' (apt-get install x11vnc)."
fi

"$BUILD/native/tools/announce-listen" --address 127.0.0.1 --port 23 &
listener=$!
trap 'kill $listener $screen 2> /dev/null' EXIT INT TERM
sleep 0.5
if ! kill -0 $listener 2> /dev/null; then
    echo "The test service could not listen on 127.0.0.1 port 23 (see above); the window was not opened." >&2
    exit 1
fi

if [ "$edition" = linux ]; then
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        # No desktop session: the window runs in a private one, whose keyring daemon asks for a password
        # the first time it has no keyring to keep the PIN in.
        echo "No desktop session: at exit the keyring may ask for a password to keep the PIN (Cancel: the PIN is not saved)."
        dbus-run-session -- "$BUILD/native/src/halvane-announcer"
    else
        "$BUILD/native/src/halvane-announcer"
    fi
else
    export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-halvane}" WINEDEBUG=-all
    wine "$BUILD/win64/src/HalvaneAnnouncer.exe" > "$BUILD/wine.log" 2>&1
fi
