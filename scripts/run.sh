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

screen=""
if [ -z "${DISPLAY:-}" ]; then
    n=77
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 > /dev/null 2>&1 &
    screen=$!
    echo "No display: the window opens on the virtual screen $DISPLAY (see it with: import -display $DISPLAY -window root shot.png)"
fi

"$BUILD/native/tools/announce-listen" --address 127.0.0.1 --port 23 &
listener=$!
trap 'kill $listener $screen 2> /dev/null' EXIT INT TERM

if [ "$edition" = linux ]; then
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        # No desktop session: the window runs in a private one, where no keyring keeps the PIN.
        echo "No desktop session: the PIN is not saved at exit (there is no keyring to keep it)."
        dbus-run-session -- "$BUILD/native/src/halvane-announcer"
    else
        "$BUILD/native/src/halvane-announcer"
    fi
else
    export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-halvane}" WINEDEBUG=-all
    wine "$BUILD/win64/src/HalvaneAnnouncer.exe" > "$BUILD/wine.log" 2>&1
fi
